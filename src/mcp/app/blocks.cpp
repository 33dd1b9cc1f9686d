// Block search, the block check of layer definitions and the word rules behind them.
//
// Sections: word rules · search · unknown blocks.
#include "mcp/app/blocks.hpp"
#include "mcp/app/tool_args.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdio>
#include <limits>
#include <unordered_map>

#include "app/kit/shell/mcp_call.hpp"
#include "core/text/case.hpp"

namespace quarrend::mcp::blocks {

using core::json::Array;
using core::json::Object;
using core::json::Value;

namespace {

// ---- word rules ---------------------------------------------------------------------------------

constexpr std::string_view kNaturalWords[] = {
    "stone",  "stones",   "rock",   "rocks",   "rocky",      "granite",    "gneiss",    "basalt",
    "limestone", "sandstone", "marble", "slate", "schist",   "andesite",   "diorite",   "tuff",
    "calcite", "deepslate", "blackstone", "chalk", "chalky", "flint",     "obsidian",  "sand",
    "sandy",  "gravel",   "dirt",   "soil",    "mud",        "muddy",      "clay",      "grass",
    "moss",   "mossy",    "mycelium", "podzol", "peat",      "snow",       "snowy",     "ice",
    "icy",    "debris",   "pebbles", "ash",    "salt",       "floor",      "loam",      "loamy",
    "silt",   "sulfur",   "terracotta", "netherrack", "ore", "heather",    "sphagnum",  "lichen",
};
static_assert(std::size(kNaturalWords) == 56);

constexpr std::string_view kExcludedWords[] = {
    "brick",     "bricks",     "tile",      "tiles",     "window",    "frame",      "plank",    "planks",
    "pillar",    "column",     "mosaic",    "pattern",   "wall",      "design",     "masonry",  "carved",
    "painted",   "roof",       "door",      "fence",     "glass",     "wool",       "concrete", "container",
    "embossment", "polished",  "checker",   "dwarven",   "elven",     "ornate",     "fancy",    "chiseled",
    "cut",       "paving",     "slab",      "stairs",    "trapdoor",  "shingles",   "cobble",   "cobblestone",
    "cyclopean", "woven",      "frames",    "plinth",    "flagstones", "cobbles",   "log",      "bark",
    "beam",      "plaster",    "dropper",   "frieze",    "ashlars",   "slabs",      "thatch",   "base",
    "wood",      "timber",     "dispenser", "furnace",   "lamp",      "barrel",     "crate",    "architrave",
    "capital",   "cornice",    "setts",     "tracery",   "spolia",    "border",     "inscribed", "inscriptions",
    "oven",      "imbrices",   "large",
};
static_assert(std::size(kExcludedWords) == 75);

template <size_t N>
bool listed(const std::string_view (&words)[N], std::string_view word) {
  return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

bool has_id(const std::vector<std::string>& sorted_ids, std::string_view id) {
  return std::binary_search(sorted_ids.begin(), sorted_ids.end(), id, std::less<>());
}

// Ids are ASCII in practice: only a text with other bytes pays for the Unicode mapping.
std::string lower(std::string_view text) {
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) return core::to_lower_unicode(text);
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

bool is_natural(std::string_view id) {
  const size_t colon = id.find(':');
  std::string_view rest = colon == std::string_view::npos ? id : id.substr(colon + 1);
  bool natural = false;
  while (true) {
    const size_t cut = rest.find('_');
    const std::string_view word = rest.substr(0, cut);
    if (listed(kExcludedWords, word)) return false;
    natural = natural || listed(kNaturalWords, word);
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return natural;
}

std::optional<std::string> smooth_variant(std::string_view id, const std::vector<std::string>& sorted_ids) {
  const size_t colon = id.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string ns(id.substr(0, colon));
  const std::string name(id.substr(colon + 1));
  constexpr std::string_view kBlock = "_block";
  const bool block_suffix = name.size() >= kBlock.size() && name.ends_with(kBlock);
  const std::string base = block_suffix ? name.substr(0, name.size() - kBlock.size()) : name;
  std::vector<std::string> candidates = {ns + ":" + name + "_layer", ns + ":" + base + "_layer"};
  if (ns == "minecraft") {
    candidates.push_back("conquest:" + name + "_layer");
    if (name == "snow_block") candidates.push_back("minecraft:snow");
  }
  for (std::string& candidate : candidates) {
    if (has_id(sorted_ids, candidate)) return std::move(candidate);
  }
  return std::nullopt;
}

// ---- search -------------------------------------------------------------------------------------

namespace {

constexpr std::string_view kFormat =
    "id | smooth: layered variant for the material smooth option | average color | Δ CIELAB distance to 'color'.";


// A colour element: a non-negative integer saturated to a byte; anything else is 0.
uint8_t colour_byte(const Value& v) {
  if (!v.is_integer() || v.is_negative_integer()) return 0;
  const std::optional<uint64_t> n = v.as_u64();
  return static_cast<uint8_t>(std::min<uint64_t>(n.value_or(0), 255));
}

std::vector<std::string> split_white(const std::string& text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    const size_t start = text.find_first_not_of(" \t\n\r\f\v", i);
    if (start == std::string::npos) break;
    const size_t end = std::min(text.find_first_of(" \t\n\r\f\v", start), text.size());
    words.push_back(text.substr(start, end - start));
    i = end;
  }
  return words;
}

std::string hex_colour(const std::array<double, 3>& lab) {
  const core::color::Srgb rgb = core::color::lab_to_srgb(core::color::Lab{lab[0], lab[1], lab[2]});
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
  return text;
}

std::string one_decimal(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

struct Hit {
  double key = 0.0;
  std::string line;
};

}  // namespace

SearchQuery read_search(const Value& args) {
  SearchQuery q;
  q.words = split_white(lower(args::row_text(args, "query")));
  q.ns = args::row_text(args, "namespace");
  q.full = args::row_flag(args, "full");
  q.with_smooth = args::row_flag(args, "with_smooth");
  q.natural = args::row_flag(args, "natural");
  if (const Value* c = args::lookup(args, "color", args::ArgType::Array); c && c->as_array().size() == 3) {
    const Array& e = c->as_array();
    q.target = core::color::srgb_to_lab(colour_byte(e[0]), colour_byte(e[1]), colour_byte(e[2]));
  }
  q.page_size = args::row_int(args, "page_size");
  q.page = args::row_int(args, "page");
  return q;
}

Value search(const SearchQuery& q, render::BlockProvider& provider) {
  // Copies: the provider's lists are valid only until its next operation (the colour lookups).
  const std::vector<std::string> ids = provider.all_ids();
  const render::block_textures::BlockColors colours = provider.block_colors();
  std::unordered_map<std::string_view, const std::array<double, 3>*> colour_of;
  colour_of.reserve(colours.size());
  for (const auto& [id, lab] : colours) colour_of.emplace(id, &lab);
  const std::string prefix = q.ns.empty() ? std::string() : q.ns + ":";

  std::vector<Hit> hits;
  for (const std::string& id : ids) {
    if (!q.words.empty()) {
      const std::string low = lower(id);
      const bool all = std::all_of(q.words.begin(), q.words.end(),
                                   [&](const std::string& w) { return low.find(w) != std::string::npos; });
      if (!all) continue;
    }
    if (!prefix.empty() && !id.starts_with(prefix)) continue;
    const auto listed_colour = colour_of.find(id);
    if (q.full && listed_colour == colour_of.end()) continue;
    if (q.natural && !is_natural(id)) continue;
    const std::optional<std::string> smooth = smooth_variant(id, ids);
    if (q.with_smooth && !smooth) continue;

    std::optional<std::array<double, 3>> colour;
    if (listed_colour != colour_of.end()) {
      colour = *listed_colour->second;
    } else if (const render::BlockTextureEntry* entry = provider.entry(id); entry && entry->color) {
      colour = *entry->color;
    }
    Hit hit;
    hit.line = id;
    if (smooth) hit.line += " | smooth: " + *smooth;
    if (colour) hit.line += " | #" + hex_colour(*colour);
    if (q.target) {
      hit.key = std::numeric_limits<double>::infinity();
      if (colour) {
        const double dl = q.target->l - (*colour)[0];
        const double da = q.target->a - (*colour)[1];
        const double db = q.target->b - (*colour)[2];
        hit.key = std::sqrt(dl * dl + da * da + db * db);
        hit.line += " | Δ" + one_decimal(hit.key);
      }
    }
    hits.push_back(std::move(hit));
  }
  if (q.target) {
    std::stable_sort(hits.begin(), hits.end(),
                     [](const Hit& a, const Hit& b) { return std::strong_order(a.key, b.key) < 0; });
  }

  const auto total = static_cast<uint64_t>(hits.size());
  const auto size = static_cast<uint64_t>(q.page_size);
  const auto page = static_cast<uint64_t>(q.page);
  Array lines;
  // A page number this large skips everything; the product must not wrap.
  const uint64_t skip = page - 1 > total / size ? total : (page - 1) * size;
  for (uint64_t i = skip; i < total && i - skip < size; ++i) lines.push_back(Value(std::move(hits[i].line)));
  Object out;
  out.insert("blocks", Value(std::move(lines)));
  out.insert("format", Value(kFormat));
  out.insert("page", Value(page));
  out.insert("pages", Value(std::max<uint64_t>(1, (total + size - 1) / size)));
  out.insert("total", Value(total));
  return Value(std::move(out));
}

}  // namespace quarrend::mcp::blocks

// ---- unknown blocks -----------------------------------------------------------------------------

namespace quarrend::mcp::unknown_blocks {

using core::json::Value;

void check(std::string_view name, const std::vector<std::string>& sorted_ids, std::vector<std::string>& unknown) {
  const std::string_view id = name.substr(0, name.find('['));
  if (id.empty()) return;
  if (std::binary_search(sorted_ids.begin(), sorted_ids.end(), id, std::less<>())) return;
  unknown.emplace_back(name);
}

void walk(const Value& value, const std::vector<std::string>& sorted_ids, std::vector<std::string>& unknown) {
  if (value.is_array()) {
    for (const Value& item : value.as_array()) walk(item, sorted_ids, unknown);
    return;
  }
  if (!value.is_object()) return;
  // The tree keeps its members in key order.
  for (const core::json::Member& m : value.as_object().members()) {
    if ((m.key == "block" || m.key == "deepslate_block") && m.value.is_string()) {
      check(m.value.as_string(), sorted_ids, unknown);
    } else if (m.key == "smooth_blocks" && m.value.is_array()) {
      for (const Value& item : m.value.as_array()) {
        if (item.is_string()) check(item.as_string(), sorted_ids, unknown);
      }
    } else {
      walk(m.value, sorted_ids, unknown);
    }
  }
}

std::optional<std::string> refusal(const Value& definition, const std::vector<std::string>& sorted_ids) {
  if (sorted_ids.empty()) return std::nullopt;
  std::vector<std::string> unknown;
  walk(definition, sorted_ids, unknown);
  if (unknown.empty()) return std::nullopt;
  std::string joined;
  for (const std::string& name : unknown) joined += (joined.empty() ? "" : ", ") + name;
  return "Unknown block(s) in the block sources: " + joined + ". Find valid ids with block_search.";
}

}  // namespace quarrend::mcp::unknown_blocks
