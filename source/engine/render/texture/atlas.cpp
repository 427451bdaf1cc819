/*
 * Packs named images into large textures on two levels. AtlasCollection::add checks the name and
 * size, then tries one TextureAtlas after another; each asks its packer for a rectangle, uploads
 * the pixels and records the area, or answers with NaN when full, which sends the collection on to
 * the next or a new atlas. Both levels keep their own name map, so a removal through the
 * collection updates both.
 */
#include "engine/render/texture/atlas.hpp"

#include <cmath>
#include <limits>

#include "bind/exception.hpp"
#include "engine/core/log.hpp"

namespace ov {

AtlasCollection* GameAtlas = nullptr;

namespace {

bool isFiniteArea(const svmath::vec4& v) { return v.isFinite(); }

// NaN cannot be mistaken for a real rectangle, whose values are finite. Callers of
// TextureAtlas::add have to test for it before using the area.
AtlasArea noRoom() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return AtlasArea{svmath::vec4(nan, nan, nan, nan), svmath::vec4(nan, nan, nan, nan)};
}

}  // namespace

// These two are defined here because TextureAtlas is still an incomplete type where the header
// declares AtlasIndex.
const std::shared_ptr<Texture>& AtlasIndex::texture() const { return atlas->texture(); }
void AtlasIndex::bind(std::uint32_t unit) const { atlas->bind(unit); }

TextureAtlas::TextureAtlas(svmath::vec2i size)
    : size_(size), texture_(std::make_shared<Texture>(size.x, size.y, 4, 4)), packer_(size) {}

AtlasArea TextureAtlas::opIndex(const std::string& name) const {
    auto it = areas_.find(name);
    if (it == areas_.end())
        throw bind::Exception(formatLog("Texture with name '%s' is not in the atlas", {name}));
    return it->second;
}

void TextureAtlas::bind(std::uint32_t unit) { texture_->bind(unit); }
void TextureAtlas::setFiltering(Filtering filtering) { texture_->setFiltering(filtering); }

AtlasArea TextureAtlas::add(const std::string& name, const std::string& path) {
    // The file is decoded before the name is checked, so a duplicate name throws only after that
    // work.
    return add(name, ShallowTexture(path));
}

AtlasArea TextureAtlas::add(const std::string& name, const ShallowTexture& image) {
    if (areas_.count(name))
        throw bind::Exception(formatLog("Texture with name '%s' is already in the atlas", {name}));
    const svmath::vec4i rect = packer_.packTexture(svmath::vec2i(image.width, image.height));
    // A rectangle of height 0 is the packer's answer when nothing fits. Nothing has been stored
    // yet, so the same name can go to another atlas.
    if (rect.w == 0) return noRoom();
    // Atlases are sampled at level 0 only: regenerating the mipmaps of the
    // whole atlas for every image would stall the frame.
    texture_->setDataRegion(image.data, rect.x, rect.y, image.width, image.height, false);
    const float tw = static_cast<float>(texture_->width());
    const float th = static_cast<float>(texture_->height());
    const float x = static_cast<float>(rect.x), y = static_cast<float>(rect.y);
    const float w = static_cast<float>(image.width), h = static_cast<float>(image.height);
    // A 64x32 image packed at (128, 256) in a 1024 atlas gets the uvs 0.125, 0.25, 0.1875 and
    // 0.28125.
    AtlasArea area{svmath::vec4(x, y, w, h), svmath::vec4(x / tw, y / th, (x + w) / tw, (y + h) / th)};
    areas_.emplace(name, area);
    return area;
}

void TextureAtlas::remove(const std::string& name) {
    auto it = areas_.find(name);
    if (it == areas_.end()) return;
    const svmath::vec4& a = it->second.area;
    // Whole numbers up to 2^24 are exact in a float, so the casts give back the pixel values that
    // add stored. The reference a points into the map entry, so the erase has to come last.
    packer_.remove(svmath::vec4i(static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(a.z),
                                 static_cast<int>(a.w)));
    areas_.erase(it);
}

void TextureAtlas::clear() {
    // Areas handed out earlier may be packed again after this, so copies of them can come to show
    // other images.
    packer_.clear();
    areas_.clear();
}

AtlasCollection::AtlasCollection(int atlasSize) : atlasSize_(atlasSize) {}

AtlasIndex AtlasCollection::opIndex(const std::string& name) const {
    auto it = index_.find(name);
    if (it == index_.end())
        throw bind::Exception(formatLog("Texture with name '%s' is not in the atlas collection", {name}));
    return it->second;
}

bool AtlasCollection::has(const std::string& name) const { return index_.count(name) != 0; }

AtlasIndex AtlasCollection::add(const std::string& name, const std::string& path, std::size_t atlas) {
    return add(name, ShallowTexture(path), atlas);
}

void AtlasCollection::setFiltering(Filtering filtering) {
    filtering_ = filtering;
    for (auto& a : atlases_) a->setFiltering(filtering);
}

AtlasIndex AtlasCollection::add(const std::string& name, const ShallowTexture& image, std::size_t atlas) {
    // Each atlas knows only its own names; without this check one name could end up in two
    // atlases.
    if (index_.count(name))
        throw bind::Exception(
            formatLog("Texture with name '%s' is already in the atlas collection", {name}));
    // An empty image or one larger than an atlas would fit none of them:
    // refuse it before any atlas is made for it.
    if (image.width <= 0 || image.height <= 0)
        throw bind::Exception(formatLog("Texture with name '%s' is empty (%sx%s)",
                                        {name, std::to_string(image.width),
                                         std::to_string(image.height)}));
    if (image.width > atlasSize_ || image.height > atlasSize_)
        throw bind::Exception(formatLog(
            "Texture with name '%s' (%sx%s) is larger than an atlas (%sx%s)",
            {name, std::to_string(image.width), std::to_string(image.height),
             std::to_string(atlasSize_), std::to_string(atlasSize_)}));
    // An index past the end is pulled back to the atlas just created: with two atlases and a start
    // of 5, the new atlas is number 2 and n becomes 2.
    for (std::size_t n = atlas;; ++n) {
        if (n >= atlases_.size()) {
            ovLog().info("AtlasCollection", "All atlases were out of space, creating new atlas %s...",
                         static_cast<std::uint64_t>(atlases_.size()));
            auto created = std::make_shared<TextureAtlas>(svmath::vec2i(atlasSize_, atlasSize_));
            created->setFiltering(filtering_);
            atlases_.push_back(std::move(created));
            n = atlases_.size() - 1;
        }
        AtlasArea area = atlases_[n]->add(name, image);
        if (!isFiniteArea(area.area)) continue;
        // The entry shares ownership, so the atlas and its texture live as long as a copy of the
        // entry does.
        AtlasIndex entry{atlases_[n], area.uvs, area.area};
        index_.emplace(name, entry);
        return entry;
    }
}

void AtlasCollection::remove(const std::string& name) {
    auto it = index_.find(name);
    if (it == index_.end()) return;
    // The atlas itself stays in the list even when emptied, so later adds can fill the freed
    // space.
    it->second.atlas->remove(name);
    index_.erase(it);
}

}  // namespace ov
