// The puppet's metadata (who made it, under which terms, whether its pixels
// stay sharp) with its optional usage rights, and its physics settings: the
// "meta" and "physics" members of a puppet document. Nothing in the library
// enforces the usage rights; they are descriptive data of the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "suvela2d/fmt/enums.hpp"
#include "suvela2d/fmt/json.hpp"

namespace sv {

class PuppetUsageRights {
public:
    PuppetAllowedUsers allowedUsers = PuppetAllowedUsers::OnlyAuthor;
    bool allowViolence = false;
    bool allowSexual = false;
    bool allowCommercial = false;
    PuppetAllowedRedistribution allowRedistribution = PuppetAllowedRedistribution::Prohibited;
    PuppetAllowedModification allowModification = PuppetAllowedModification::Prohibited;
    bool requireAttribution = false;

    void serialize(JsonWriter& writer) const;
    // Generic record read; no member is required.
    JsonResult deserializeFromJson(const JsonNode& value);

    bool operator==(const PuppetUsageRights&) const = default;
};

class PuppetMeta {
public:
    static constexpr std::uint32_t kNoThumbnail = 0xFFFFFFFF;  // an empty texture slot

    std::string name;
    std::string version_ = "1.0-alpha";
    std::string rigger;
    std::string artist;
    std::optional<PuppetUsageRights> rights;  // none until a file or the program gives some
    std::string copyright;
    std::string licenseURL;
    std::string contact;
    std::string reference;
    std::uint32_t thumbnailId = kNoThumbnail;
    bool preservePixels = false;  // filter the puppet's textures so that pixels stay sharp

    // Texts with putTextOrNull (an empty text as null); no rights as null.
    void serialize(JsonWriter& writer) const;
    // Generic record read into this record: "name" and "version" are required;
    // "rights": null removes the usage rights, an object is read into them
    // (created with their defaults first). A null value fails like the other
    // kinds that are not objects: a puppet cannot do without its metadata.
    JsonResult deserializeFromJson(const JsonNode& value);

    bool operator==(const PuppetMeta&) const = default;
};

class PuppetPhysics {
public:
    float pixelsPerMeter = 1000.0f;  // puppet pixels per metre of the simulation
    float gravity = 9.8f;            // metres per second squared

    void serialize(JsonWriter& writer) const;
    // Generic record read; no member is required. A null value keeps the
    // current settings.
    JsonResult deserializeFromJson(const JsonNode& value);

    bool operator==(const PuppetPhysics&) const = default;
};

}  // namespace sv
