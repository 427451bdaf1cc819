/*
 * Collects table names, once each, in declaredTables_ and all other lines in output_. toString
 * writes the tables first, so a field line finds its table even when addTable was called after it.
 */
#include "luaglue/emmylua.hpp"

#include <algorithm>

namespace luaglue {

void EmmyLuaBuilder::declare(std::string_view name) {
    if (std::find(declaredTables_.begin(), declaredTables_.end(), name) == declaredTables_.end())
        declaredTables_.emplace_back(name);
}

void EmmyLuaBuilder::addTable(std::string_view name) {
    if (name.empty()) return;
    // A declared name already has its parents declared, so nothing is left to do.
    if (std::find(declaredTables_.begin(), declaredTables_.end(), name) != declaredTables_.end()) return;
    // Each enclosing table is the part of the name before one of its dots, so
    // that every "t = t or {}" line finds its parent already declared.
    for (std::size_t i = 0; i < name.size(); ++i) {
        // For "a.b.c" the dots at 1 and 3 declare "a" and "a.b".
        if (name[i] == '.') declare(name.substr(0, i));
    }
    declare(name);
}

void EmmyLuaBuilder::putDescription(std::string_view text) {
    if (text.empty()) return;
    output_ += "---";
    output_ += text;
    output_ += '\n';
}

void EmmyLuaBuilder::putDeclaration(std::string_view table, std::string_view name, std::string_view value) {
    auto qualified = [&] {
        if (!table.empty()) {
            output_ += table;
            output_ += '.';
        }
        output_ += name;
    };
    qualified();
    output_ += " = ";
    qualified();
    output_ += " or ";
    // Table "a", name "x" and no value give "a.x = a.x or nil".
    output_ += value.empty() ? std::string_view("nil") : value;
    output_ += '\n';
}

std::string EmmyLuaBuilder::toString() const {
    std::string text;
    for (const std::string& table : declaredTables_) {
        text += table;
        text += " = ";
        text += table;
        text += " or {}\n";
    }
    text += output_;
    return text;
}

}  // namespace luaglue
