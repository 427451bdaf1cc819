#pragma once
// EmmyLuaBuilder assembles Lua source that declares tables and fields, each
// optionally preceded by a description in the EmmyLua annotation style
// ("---" comments), for editors that complete a script API. It builds text
// only and never touches a Lua state.

#include <string>
#include <string_view>
#include <vector>

namespace luaglue {

class EmmyLuaBuilder {
public:
    // Declares a table; for a dotted name every enclosing table first (a.b.c
    // declares a, a.b, then a.b.c). Empty or already declared names are
    // ignored.
    void addTable(std::string_view name);
    // "---" text "\n"; nothing for an empty text.
    void putDescription(std::string_view text);
    // table.name = table.name or value (or "nil"); without "table." when the
    // table is empty.
    void putDeclaration(std::string_view table, std::string_view name, std::string_view value = {});
    // Every table line ("t = t or {}"), in declaration order, then the
    // declarations and descriptions in call order.
    std::string toString() const;

    const std::vector<std::string>& declaredTables() const noexcept { return declaredTables_; }

private:
    void declare(std::string_view name);

    std::string output_;
    std::vector<std::string> declaredTables_;
};

}  // namespace luaglue
