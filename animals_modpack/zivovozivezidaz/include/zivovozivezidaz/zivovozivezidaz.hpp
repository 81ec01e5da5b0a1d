/*
 * Names the items as compile-time constants and hands out the package object that registers them.
 * The names are only text: an item exists once the package's load step has run, and other code
 * then finds it in the platform registry by the same string. Each item name joins the package name
 * and an item part with a colon. As these are plain char pointers, == between two of them compares
 * addresses, so compare their text through std::string or std::string_view.
 */
#pragma once
// The animal materials: what the animals yield and the tools players use on them (catching
// tools, scissors, saddle, sword), meats and fish to eat, and the looks of dropped eggs.

#include "platform/package.hpp"

namespace zivovozivezidaz {

// Returns the same object at each call, so its address can be kept, as the tests do in their
// package list.
const platform::Package& package();

inline constexpr const char* PACKAGE = "zivovozivezidaz";
// Goes into the closing log line of the load; the tests expect that line word for word, so a new
// version has to change there too.
inline constexpr const char* VERSION = "0.1.0";

// Tools.
inline constexpr const char* SWORD_DEAMONDEATH = "zivovozivezidaz:sword_deamondeath";
inline constexpr const char* SCISSORS = "zivovozivezidaz:scissors";

// Craft items.
inline constexpr const char* LASSO = "zivovozivezidaz:lasso";
inline constexpr const char* NET = "zivovozivezidaz:net";
inline constexpr const char* SADDLE = "zivovozivezidaz:saddle";
inline constexpr const char* CONTRACT = "zivovozivezidaz:contract";
inline constexpr const char* MEAT_RAW = "zivovozivezidaz:meat_raw";
inline constexpr const char* MEAT_PORK = "zivovozivezidaz:meat_pork";
inline constexpr const char* MEAT_BEEF = "zivovozivezidaz:meat_beef";
inline constexpr const char* MEAT_CHICKEN = "zivovozivezidaz:meat_chicken";
inline constexpr const char* MEAT_LAMB = "zivovozivezidaz:meat_lamb";
inline constexpr const char* MEAT_VENISON = "zivovozivezidaz:meat_venison";
inline constexpr const char* MEAT_UNDEAD = "zivovozivezidaz:meat_undead";
inline constexpr const char* MEAT_TOXIC = "zivovozivezidaz:meat_toxic";
inline constexpr const char* MEAT_OSTRICH = "zivovozivezidaz:meat_ostrich";
inline constexpr const char* FISH_BLUEWHITE = "zivovozivezidaz:fish_bluewhite";
inline constexpr const char* FISH_CLOWNFISH = "zivovozivezidaz:fish_clownfish";
inline constexpr const char* FEATHER = "zivovozivezidaz:feather";
inline constexpr const char* MILK = "zivovozivezidaz:milk";
inline constexpr const char* EGG = "zivovozivezidaz:egg";
inline constexpr const char* EGG_BIG = "zivovozivezidaz:egg_big";
inline constexpr const char* BONE = "zivovozivezidaz:bone";
inline constexpr const char* FUR = "zivovozivezidaz:fur";
inline constexpr const char* FUR_DEER = "zivovozivezidaz:fur_deer";
inline constexpr const char* COAT_CATTLE = "zivovozivezidaz:coat_cattle";
inline constexpr const char* DEER_HORNS = "zivovozivezidaz:deer_horns";
inline constexpr const char* IVORY = "zivovozivezidaz:ivory";
inline constexpr const char* SCALE_GOLDEN = "zivovozivezidaz:scale_golden";
inline constexpr const char* SCALE_WHITE = "zivovozivezidaz:scale_white";
inline constexpr const char* SCALE_GREY = "zivovozivezidaz:scale_grey";
inline constexpr const char* SCALE_BLUE = "zivovozivezidaz:scale_blue";

}  // namespace zivovozivezidaz
