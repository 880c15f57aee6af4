// The built-in mouth templates: where the game's heads have their lips, relative to the pivot of
// the bone that carries the head. They were measured on the game's head models; a head that none
// of them matches keeps its mouth closed.
#include "audio/lip_sync.h"

namespace duskward {
namespace {

using Lips = std::array<std::array<float, 3>, 12>;

// Columns: letter, pitch, lip taper, hinge offset, box min, box max, lip points, lip point count,
// side inner and outer, upper lip weight, corner shift, max angle, interior colour.
constexpr std::array<MouthTemplate, kMouthTemplateCount> kTemplates{{
    {'M', 170.0f, 1.2f, {0.0f, 0.4f, 5.0f}, {-5.5f, 2.3f, -0.2f}, {5.7f, 11.2f, 4.1f},
     Lips{{{-2.86f, 9.67f, 4.24f},
           {-2.46f, 9.81f, 4.21f},
           {-2.1f, 10.07f, 4.17f},
           {-1.5f, 10.04f, 4.19f},
           {-0.77f, 10.15f, 4.21f},
           {0.0f, 10.26f, 4.23f},
           {0.77f, 10.15f, 4.21f},
           {1.5f, 10.04f, 4.19f},
           {2.1f, 10.07f, 4.17f},
           {2.46f, 9.81f, 4.21f},
           {2.86f, 9.67f, 4.24f}}},
     11, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, {0, 0, 0}},
    {'F', 290.0f, 3.0f, {-0.15f, 1.8f, 3.7f}, {-6.3f, 2.9f, -3.0f}, {5.9f, 12.0f, 2.4f},
     Lips{{{3.01f, 10.6f, 2.74f}, {1.1f, 11.38f, 2.54f}, {-1.43f, 11.37f, 2.55f}, {-3.32f, 10.61f, 2.74f}}}, 4, 0.8f,
     5.5f, 0.35f, 1.1f, 0.1f, {45, 12, 12}},
    {'F', 245.0f, 3.0f, {-0.14f, 0.28f, 1.94f}, {-5.73f, 2.18f, -3.61f}, {5.46f, 11.64f, 0.72f},
     Lips{{{-2.94f, 8.61f, 0.84f},
           {-1.56f, 9.59f, 0.97f},
           {-0.13f, 10.14f, 1.17f},
           {1.27f, 9.6f, 0.97f},
           {2.67f, 8.6f, 0.79f}}},
     5, 0.8f, 5.5f, 0.35f, 0.5f, 0.1f, {45, 12, 12}},
    {'M', 115.0f, 1.2f, {-0.32f, 4.05f, -2.36f}, {-5.92f, 5.95f, -7.89f}, {5.27f, 15.41f, -3.56f},
     Lips{{{-3.04f, 12.67f, -3.13f},
           {-2.64f, 12.88f, -3.16f},
           {-2.02f, 13.26f, -3.24f},
           {-1.08f, 13.73f, -3.38f},
           {-0.34f, 13.91f, -3.49f},
           {0.39f, 13.73f, -3.38f},
           {1.34f, 13.26f, -3.24f},
           {1.98f, 12.88f, -3.16f},
           {2.39f, 12.67f, -3.13f}}},
     9, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, {0, 0, 0}},
    {'M', 0.0f, 1.2f, {0.0f, 3.26f, 5.19f}, {-5.6f, 5.16f, -0.18f}, {5.6f, 14.62f, 4.15f},
     Lips{{{-2.86f, 11.77f, 4.29f},
           {-2.46f, 11.91f, 4.26f},
           {-2.1f, 12.16f, 4.22f},
           {-1.5f, 12.13f, 4.25f},
           {-0.72f, 13.05f, 4.41f},
           {0.0f, 13.12f, 4.42f},
           {0.72f, 13.05f, 4.41f},
           {1.55f, 12.57f, 4.32f},
           {2.1f, 12.16f, 4.22f},
           {2.46f, 11.91f, 4.26f},
           {2.86f, 11.77f, 4.29f}}},
     11, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, {0, 0, 0}},
    {'M', 0.0f, 1.2f, {-0.3f, 3.03f, 4.01f}, {-5.89f, 4.93f, -1.16f}, {5.3f, 14.39f, 3.17f},
     Lips{{{-2.45f, 12.89f, 3.24f}, {1.86f, 12.89f, 3.24f}}}, 2, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, {0, 0, 0}},
    {'M', 125.0f, 1.2f, {-0.2f, 0.93f, 7.37f}, {-5.7f, 1.93f, 1.97f}, {5.3f, 11.43f, 6.37f},
     Lips{{{-3.0f, 9.08f, 6.05f}, {-0.2f, 10.43f, 7.02f}, {2.6f, 9.08f, 6.05f}}}, 3, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
     {0, 0, 0}},
    {'M', 125.0f, 1.2f, {0.0f, 1.98f, 6.47f}, {-5.3f, 2.98f, 1.07f}, {5.33f, 12.48f, 5.47f},
     Lips{{{-2.6f, 10.21f, 5.17f}, {0.01f, 11.48f, 6.06f}, {2.63f, 10.21f, 5.17f}}}, 3, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
     {0, 0, 0}},
    {'M', 0.0f, 1.2f, {0.25f, 1.51f, -0.88f}, {-5.35f, 2.51f, -6.28f}, {5.85f, 12.01f, -1.88f},
     Lips{{{-2.65f, 9.76f, -2.12f}, {0.04f, 11.01f, -1.19f}, {3.15f, 9.47f, -2.33f}}}, 3, 0.0f, 0.0f, 0.0f, 0.0f,
     0.0f, {0, 0, 0}},
    {'M', 0.0f, 1.2f, {0.09f, 2.5f, -0.83f}, {-5.5f, 3.5f, -6.23f}, {5.68f, 13.0f, -1.83f},
     Lips{{{-2.8f, 10.74f, -2.07f}, {-0.12f, 12.0f, -1.14f}, {2.98f, 10.45f, -2.28f}}}, 3, 0.0f, 0.0f, 0.0f, 0.0f,
     0.0f, {0, 0, 0}},
    {'M', 0.0f, 1.2f, {0.34f, 2.34f, -0.52f}, {-4.61f, 3.34f, -5.92f}, {5.28f, 12.84f, -1.52f},
     Lips{{{-1.91f, 11.22f, -1.88f},
           {-0.57f, 11.84f, -1.42f},
           {0.4f, 11.8f, -1.45f},
           {2.04f, 11.07f, -1.68f},
           {2.58f, 10.85f, -1.15f}}},
     5, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, {0, 0, 0}},
}};

// Checks at compile time that each row's lip point count stays inside its Lips array. The rows are
// written by hand, and an array that lists fewer than twelve points is filled up with zeros, so
// the compiler alone would accept a count that does not fit. The first row lists 11 points and
// says 11; a 13 there would reach past the array's end.
constexpr bool lipCountsFit()
{
    // The loop runs over the table itself, so a new row is checked without a change here. A count
    // of 0 or below fails the first test. The array size is cast to the count's signed type so
    // that the second test compares two signed numbers.
    for (const MouthTemplate& t : kTemplates)
        if (t.lipPointCount < 1 || t.lipPointCount > static_cast<std::int32_t>(t.lipPoints.size()))
            return false;
    // The test bounds the count by the array's room, not by the points a row lists: a count of 5
    // beside 4 listed points would pass and add a point at 0, 0, 0. Keep the two equal when
    // editing a row.
    return true;
}
// Stops the build at a bad row, which works because kTemplates is constexpr. The 12 in the message
// is the length of Lips; change both together.
static_assert(lipCountsFit(), "every template uses between 1 and 12 lip points");

} // namespace

// Gives a view of the table, not a copy. Its length is part of the type, so a row added beyond
// kMouthTemplateCount does not compile until that count is raised. The rows are constant and live
// as long as the program, so the view may be kept.
std::span<const MouthTemplate, kMouthTemplateCount> mouthTemplates()
{
    // Rows come out in table order. Letter and pitch do not identify a row, as two rows have 'M'
    // with 125.
    return kTemplates;
}

} // namespace duskward
