// kvhc new: the skeleton of a help set, a help source with a section for every text the viewer
// can show (each group's overview and each option of its menu, named as the menu names it),
// each holding a one-line placeholder. It builds and checks clean, so an author can fill it in
// text by text and build at every step.
#pragma once

#include <string>

namespace kv::kvhc {

std::string SkeletonSource();

}  // namespace kv::kvhc
