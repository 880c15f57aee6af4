/*
 * Builds table text from the bottom up: npcCaracText sets a header before the rows actorKindLines
 * makes of each block, and semicolonLine joins one row on its own. Nothing is escaped, so a ';'
 * inside a field shifts the columns after it.
 */
#include "kit/actor_table_writer.h"

namespace kit {

ActorKindBlock actorKindBlock(std::string name, int id, int first)
{
    ActorKindBlock block{std::move(name), std::to_string(id), {}};
    // A `first` of 100 gives "100" to "131"; `first` + 31 must fit an int.
    for (int j = 0; j < 32; ++j)
        block.values.push_back(std::to_string(first + j));
    return block;
}

std::string actorKindLines(const ActorKindBlock& block, std::string_view lineEnd)
{
    std::string text = block.name + ";" + block.id + ";;;;" + std::string(lineEnd);
    // Value 2 of that block becomes ";value 2;0;0;102;", the leading ';' making the blank first
    // field.
    for (std::size_t j = 0; j < block.values.size(); ++j)
        text += ";value " + std::to_string(j) + ";0;0;" + block.values[j] + ";" + std::string(lineEnd);
    return text;
}

std::string npcCaracText(std::span<const ActorKindBlock> blocks, std::string_view lineEnd)
{
    std::string text = "Name;Id;Label;Min;Value;" + std::string(lineEnd);
    for (const ActorKindBlock& block : blocks)
        text += actorKindLines(block, lineEnd);
    return text;
}

std::string semicolonLine(std::span<const std::string> fields, std::string_view lineEnd)
{
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // {"a", "b"} gives "a;b" with no closing ';', unlike the rows above; no fields give
        // `lineEnd` alone.
        if (i > 0)
            line += ';';
        line += fields[i];
    }
    line += lineEnd;
    return line;
}

} // namespace kit
