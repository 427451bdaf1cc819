/*
 * Converts a puppet's metadata, usage rights and physics settings to and from JSON objects. Each
 * serialize writes all its keys in a fixed order, while each deserializeFromJson hands readRecord
 * a key table and a lambda that stores one member per call. Keys may arrive in any order, and an
 * optional key that is not met leaves its member as it was. A read that fails does not roll back:
 * members stored before the error keep their new values.
 */
#include "suvela2d/fmt/meta.hpp"

namespace sv {

void PuppetUsageRights::serialize(JsonWriter& writer) const {
    writer.beginObject();
    writer.key("allowedUsers");
    writeEnum(writer, allowedUsers);
    writer.key("allowViolence");
    writer.putBool(allowViolence);
    writer.key("allowSexual");
    writer.putBool(allowSexual);
    writer.key("allowCommercial");
    writer.putBool(allowCommercial);
    writer.key("allowRedistribution");
    writeEnum(writer, allowRedistribution);
    writer.key("allowModification");
    writeEnum(writer, allowModification);
    writer.key("requireAttribution");
    writer.putBool(requireAttribution);
    writer.endObject();
}

JsonResult PuppetUsageRights::deserializeFromJson(const JsonNode& value) {
    // Row order is part of the logic: readRecord passes the row's index to the lambda, so
    // "allowCommercial" in row 3 arrives as field 3. Inserting or moving a row means renumbering
    // the cases below.
    static constexpr JsonField fields[] = {
        {"allowedUsers", "allowedUsers"},
        {"allowViolence", "allowViolence"},
        {"allowSexual", "allowSexual"},
        {"allowCommercial", "allowCommercial"},
        {"allowRedistribution", "allowRedistribution"},
        {"allowModification", "allowModification"},
        {"requireAttribution", "requireAttribution"},
    };
    return readRecord(value, "PuppetUsageRights", fields, [this](std::size_t field, const JsonNode& v) -> JsonResult {
        switch (field) {
            // The enumeration cases report success themselves; a text that names no member leaves
            // as a JsonException, not as a returned error.
            case 0: readEnum(v, allowedUsers); return std::nullopt;
            case 1: return v.readBool(allowViolence);
            case 2: return v.readBool(allowSexual);
            case 3: return v.readBool(allowCommercial);
            case 4: readEnum(v, allowRedistribution); return std::nullopt;
            case 5: readEnum(v, allowModification); return std::nullopt;
            default: return v.readBool(requireAttribution);
        }
    });
}

void PuppetMeta::serialize(JsonWriter& writer) const {
    writer.beginObject();
    writer.key("name");
    writer.putTextOrNull(name);
    writer.key("version");
    writer.putTextOrNull(version_);
    writer.key("rigger");
    writer.putTextOrNull(rigger);
    writer.key("artist");
    writer.putTextOrNull(artist);
    writer.key("rights");
    // The key is written even without rights, as null, which case 4 of the reader turns back into
    // no rights.
    if (rights)
        rights->serialize(writer);
    else
        writer.putNull();
    writer.key("copyright");
    writer.putTextOrNull(copyright);
    writer.key("licenseURL");
    writer.putTextOrNull(licenseURL);
    writer.key("contact");
    writer.putTextOrNull(contact);
    writer.key("reference");
    writer.putTextOrNull(reference);
    writer.key("thumbnailId");
    writer.putUnsigned(thumbnailId);
    writer.key("preservePixels");
    writer.putBool(preservePixels);
    writer.endObject();
}

JsonResult PuppetMeta::deserializeFromJson(const JsonNode& value) {
    // The second column is the name used in errors, so a text without "version" fails with
    // "non-optional member 'version_' in PuppetMeta is missing." Required means only that the key
    // is met.
    static constexpr JsonField fields[] = {
        {"name", "name", true},
        {"version", "version_", true},
        {"rigger", "rigger"},
        {"artist", "artist"},
        {"rights", "rights"},
        {"copyright", "copyright"},
        {"licenseURL", "licenseURL"},
        {"contact", "contact"},
        {"reference", "reference"},
        {"thumbnailId", "thumbnailId"},
        {"preservePixels", "preservePixels"},
    };
    return readRecord(value, "PuppetMeta", fields, [this](std::size_t field, const JsonNode& v) -> JsonResult {
        switch (field) {
            case 0: return v.readText(name);
            case 1: return v.readText(version_);
            case 2: return v.readText(rigger);
            case 3: return v.readText(artist);
            case 4: {
                const JsonKind kind = v.kind();
                if (kind == JsonKind::null_) {
                    rights.reset();
                    return std::nullopt;
                }
                // Checked before the emplace, so that a value of the wrong kind cannot leave
                // default rights behind.
                if (kind != JsonKind::object) return jsonUnexpectedData("PuppetUsageRights", kind);
                // Rights already present are kept and updated in place, so keys the object lacks
                // retain their earlier values.
                if (!rights) rights.emplace();
                return rights->deserializeFromJson(v);
            }
            case 5: return v.readText(copyright);
            case 6: return v.readText(licenseURL);
            case 7: return v.readText(contact);
            case 8: return v.readText(reference);
            case 9: return v.readUnsigned(thumbnailId);
            default: return v.readBool(preservePixels);
        }
    });
}

void PuppetPhysics::serialize(JsonWriter& writer) const {
    writer.beginObject();
    writer.key("pixelsPerMeter");
    // putFloatMember writes a non-finite value as a string such as "inf" or "nan", since JSON has
    // no number for it.
    writer.putFloatMember(pixelsPerMeter);
    writer.key("gravity");
    writer.putFloatMember(gravity);
    writer.endObject();
}

JsonResult PuppetPhysics::deserializeFromJson(const JsonNode& value) {
    // readRecord rejects null, so this test must come first; null succeeds and leaves both members
    // unchanged.
    if (value.kind() == JsonKind::null_) return std::nullopt;
    static constexpr JsonField fields[] = {{"pixelsPerMeter", "pixelsPerMeter"}, {"gravity", "gravity"}};
    return readRecord(value, "PuppetPhysics", fields, [this](std::size_t field, const JsonNode& v) -> JsonResult {
        return v.readFloat(field == 0 ? pixelsPerMeter : gravity);
    });
}

}  // namespace sv
