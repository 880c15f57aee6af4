#pragma once
// Item files for tests: "item/IT3D_<id>", a screen file whose texts are the item's (its
// description, then its taken text and plural joined by '|') followed by a G3DB chunk of its
// models, as the game stores an item's texts and 3D model in one file.
#include "kit/model_writer.h"
#include "kit/temp_folder.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kit {

// The file: a screen of `texts` without bitmaps, then the models' G3DB chunk (none when
// `objects` is empty).
std::vector<std::uint8_t> itemFile(std::span<const std::string> texts, const std::vector<ModelObjectSpec>& objects);
// Writes it as "item/IT3D_<id>" into `folder`.
void writeItemFile(const TempFolder& folder, std::int32_t id, std::span<const std::string> texts,
                   const std::vector<ModelObjectSpec>& objects);

} // namespace kit
