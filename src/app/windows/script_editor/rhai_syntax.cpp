// The word lists are fixed here for colouring and completion only; the functions scripts can
// call are those the script engine registers.
#include "app/windows/script_editor/rhai_syntax.hpp"

namespace quarrend::app::script_editor {

code_editor::SyntaxDefinition rhai_syntax() {
  code_editor::SyntaxDefinition s;
  s.language = "rhai";
  s.case_sensitive = true;
  s.line_comment = "//";
  s.block_comment_start = "/*";
  s.block_comment_end = "*/";
  s.nested_block_comments = true;  // the language nests block comments
  s.keywords = {"let",   "const",    "fn",    "private", "if",    "else",  "switch", "do",     "while", "loop",   "for", "in",
                "continue", "break", "return", "throw", "try",  "catch", "import", "export", "as",    "global", "this"};
  s.api_words = {"meta",           "params",         "apply",          "report_progress", "is_cancelled",
                 "width",          "height",         "water_level",    "min_height",      "max_height",
                 "get_height",     "set_height",     "add_height",     "slope",           "get_surface",
                 "set_surface",    "set_surface_mask", "get_biome",    "set_biome",       "has_selection",
                 "selection_bounds", "add_cover",    "remove_cover",   "add_object",      "remove_object",
                 "add_resource",   "remove_resource", "add_feature",   "remove_feature",  "add_combined",
                 "remove_combined", "add_annotation", "remove_annotation", "set_annotation_mask", "set_annotation_ids",
                 "get_water",      "set_water",      "clear_water",    "material_index",  "cover_index",
                 "biome_index",    "object_index",   "resource_index", "feature_index",   "combined_index",
                 "annotation_index", "material_count", "cover_count",  "biome_count",     "object_count",
                 "resource_count", "feature_count",  "combined_count", "annotation_count", "nearest_material",
                 "nearest_block_material", "get",    "set",            "new_map2d",       "neighbor_count",
                 "neighbor_count_equal", "set_output", "set_output_color", "set_output_material"};
  s.special_words = {"true", "false", "()"};
  return s;
}

}  // namespace quarrend::app::script_editor
