// The sixteen annotations: fixed layers with no definitions in the project. Annotation stack id n
// (1 … 16) is entry n − 1 of the palette; names are shown as stored, in every language.
#pragma once

#include <array>
#include <string_view>

#include "core/layers/rgb.hpp"

namespace quarrend::core {

struct AnnotationEntry {
  std::string_view name;
  Rgb color;
};

inline constexpr std::array<AnnotationEntry, 16> ANNOTATION_PALETTE = {{
    {"Red", {220, 60, 50}},
    {"Orange", {240, 140, 40}},
    {"Yellow", {240, 210, 60}},
    {"Lime", {140, 210, 60}},
    {"Green", {60, 150, 60}},
    {"Cyan", {60, 200, 200}},
    {"Light Blue", {100, 170, 240}},
    {"Blue", {60, 80, 220}},
    {"Purple", {140, 70, 200}},
    {"Magenta", {200, 60, 200}},
    {"Pink", {240, 140, 180}},
    {"White", {245, 245, 245}},
    {"Light Gray", {190, 190, 190}},
    {"Gray", {130, 130, 130}},
    {"Dark Gray", {70, 70, 70}},
    {"Black", {20, 20, 20}},
}};

}  // namespace quarrend::core
