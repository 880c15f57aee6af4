/*
 * Builds an item's file as a text-only screen with an optional model chunk behind it, and writes
 * it under the item's id.
 */
#include "kit/item_file_writer.h"

#include "kit/screen_writer.h"

namespace kit {

std::vector<std::uint8_t> itemFile(std::span<const std::string> texts, const std::vector<ModelObjectSpec>& objects)
{
    ScreenWriter screen;
    screen.texts(texts);
    // Without objects the tail is empty, rather than a model chunk with nothing in it.
    const std::vector<std::uint8_t> tail = objects.empty() ? std::vector<std::uint8_t>{} : modelFile(objects);
    return screenFile(screen.payload(), tail);
}

void writeItemFile(const TempFolder& folder, std::int32_t id, std::span<const std::string> texts,
                   const std::vector<ModelObjectSpec>& objects)
{
    folder.write("item/IT3D_" + std::to_string(id), itemFile(texts, objects));
}

} // namespace kit
