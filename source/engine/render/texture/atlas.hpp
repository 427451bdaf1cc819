#pragma once
// Texture atlases: named images packed into large shared textures, so that
// the sprite batch draws many of them without changing texture.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/texture/packer.hpp"
#include "engine/render/texture/texture.hpp"
#include "svmath/linalg.hpp"

namespace ov {

// area: x, y, width, height in the atlas texture (pixels); uvs: left, top,
// right, bottom divided by the texture size. All NaN: the atlas had no room.
struct AtlasArea {
    svmath::vec4 area;
    svmath::vec4 uvs;
};

class TextureAtlas;

struct AtlasIndex {
    std::shared_ptr<TextureAtlas> atlas;
    svmath::vec4 uvs;
    svmath::vec4 area;

    const std::shared_ptr<Texture>& texture() const;
    void bind(std::uint32_t unit = 0) const;
};

class TextureAtlas {
public:
    // An empty RGBA texture of the size with a packer over it.
    explicit TextureAtlas(svmath::vec2i size);
    virtual ~TextureAtlas() = default;

    // The stored area of a name; throws when the name is not in this atlas.
    virtual AtlasArea opIndex(const std::string& name) const;
    virtual void bind(std::uint32_t unit = 0);
    virtual void setFiltering(Filtering filtering);
    // Decodes the file and adds it under the name.
    virtual AtlasArea add(const std::string& name, const std::string& path);
    // Packs the image and writes it into the texture; the all-NaN area when
    // there is no room. A name already stored throws.
    virtual AtlasArea add(const std::string& name, const ShallowTexture& image);
    // Frees the image's rectangle and forgets the name (the pixels stay).
    virtual void remove(const std::string& name);
    // Empties the packer and forgets every name (the pixels stay).
    virtual void clear();

    bool has(const std::string& name) const { return areas_.count(name) != 0; }
    const std::shared_ptr<Texture>& texture() const { return texture_; }
    const TexturePacker& packer() const { return packer_; }
    svmath::vec2i size() const { return size_; }

private:
    svmath::vec2i size_;
    std::shared_ptr<Texture> texture_;
    TexturePacker packer_;
    std::unordered_map<std::string, AtlasArea> areas_;
};

class AtlasCollection {
public:
    // Atlases are made of atlasSize x atlasSize pixels (8192 by default).
    explicit AtlasCollection(int atlasSize = defaultAtlasSize);
    virtual ~AtlasCollection() = default;

    static constexpr int defaultAtlasSize = 8192;

    // The stored index of a name; throws when the name is unknown.
    virtual AtlasIndex opIndex(const std::string& name) const;
    virtual bool has(const std::string& name) const;
    virtual AtlasIndex add(const std::string& name, const std::string& path, std::size_t atlas = 0);
    // Stores the filtering and applies it to every atlas, now and later.
    virtual void setFiltering(Filtering filtering);
    // Adds the image to the first atlas from `atlas` on that has room,
    // creating atlases as needed. A name already present throws; an image
    // larger than an atlas throws, naming it.
    virtual AtlasIndex add(const std::string& name, const ShallowTexture& image, std::size_t atlas = 0);
    // Removes a known name from its atlas and the index; others are ignored.
    virtual void remove(const std::string& name);

    const std::vector<std::shared_ptr<TextureAtlas>>& atlases() const { return atlases_; }
    Filtering filtering() const { return filtering_; }
    int atlasSize() const { return atlasSize_; }

private:
    int atlasSize_;
    std::vector<std::shared_ptr<TextureAtlas>> atlases_;
    std::unordered_map<std::string, AtlasIndex> index_;
    Filtering filtering_ = Filtering::Nearest;
};

// The engine-wide collection, created by start-up and kept until the process
// ends (its textures are never released by a static destructor).
extern AtlasCollection* GameAtlas;

}  // namespace ov
