// Combined-layer components by name: conversion out of one project and back into another.
#include "core/layers/palette_names.hpp"

#include <gtest/gtest.h>

#include "core/layers/defaults.hpp"
#include "core/layers/record_test_util.hpp"

namespace quarrend::core {
namespace {

using combined_ref::Biome;
using combined_ref::Material;
using combined_ref::Stack;

// Builds a list whose elements have a name and otherwise default values. Works for any
// default-constructible type with a name member that takes a C string. The order of the names sets
// the positions that the tests expect.
template <class T>
std::vector<T> named(std::initializer_list<const char*> names) {
  std::vector<T> out;
  for (const char* n : names) {
    T t{};
    t.name = n;
    out.push_back(std::move(t));
  }
  return out;
}

// Owns one small list for each kind of layer. A test that replaces a list must do so before it
// calls names(), since a PaletteNames made earlier need not match the new contents.
struct Lists {
  // The qualifier is needed: the using declarations above make a plain Material mean the reference
  // type combined_ref::Material, not the layer record.
  std::vector<core::Material> materials = named<core::Material>({"Grass", "Stone", "Snow"});
  std::vector<BiomeDef> biomes = named<BiomeDef>({"Plains", "Forest"});
  std::vector<GroundCover> covers = named<GroundCover>({"Short grass", "Ferns"});
  std::vector<ObjectLayer> objects = named<ObjectLayer>({"Oaks", "Rocks", "Birches"});
  std::vector<ResourceLayer> resources = named<ResourceLayer>({"Vanilla Ores", "Vanilla Geo"});
  std::vector<FeatureLayer> features = named<FeatureLayer>({"Vanilla Caves"});

  PaletteNames names() const {
    return PaletteNames{.materials = materials,
                        .biomes = biomes,
                        .ground_covers = covers,
                        .object_layers = objects,
                        .resource_layers = resources,
                        .feature_layers = features};
  }
};

// Materials and biomes are addressed by a zero-based index, stack layers by a one-based id. With
// three materials, index 2 is Snow and 3 is out of range. With three object layers, id 3 is
// Birches, id 4 is out of range and id 0 names nothing.
TEST(PaletteNames, ToNamedByIndexAndOneBasedId) {
  const Lists lists;
  const PaletteNames names = lists.names();
  struct Case {
    CombinedRef ref;
    std::optional<NamedLayerRef> expected;
  };
  // The Combined and Annotation kinds have no list in PaletteNames, so even an id of 1 gives no
  // name.
  const Case cases[] = {
      {Material{0}, named_ref::Material{"Grass"}},
      {Material{2}, named_ref::Material{"Snow"}},
      {Material{3}, std::nullopt},
      {Biome{1}, named_ref::Biome{"Forest"}},
      {Biome{2}, std::nullopt},
      {Stack{LayerKind::Object, 0}, std::nullopt},
      {Stack{LayerKind::Object, 1}, named_ref::Stack{LayerKind::Object, "Oaks"}},
      {Stack{LayerKind::Object, 3}, named_ref::Stack{LayerKind::Object, "Birches"}},
      {Stack{LayerKind::Object, 4}, std::nullopt},
      {Stack{LayerKind::GroundCover, 2}, named_ref::Stack{LayerKind::GroundCover, "Ferns"}},
      {Stack{LayerKind::Resource, 2}, named_ref::Stack{LayerKind::Resource, "Vanilla Geo"}},
      {Stack{LayerKind::Feature, 1}, named_ref::Stack{LayerKind::Feature, "Vanilla Caves"}},
      {Stack{LayerKind::Feature, 255}, std::nullopt},
      {Stack{LayerKind::Combined, 1}, std::nullopt},
      {Stack{LayerKind::Annotation, 1}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(names.to_named(c.ref), c.expected) << rec::to_json_text(c.ref);
}

TEST(PaletteNames, ResolveNamedFindsTheFirstExactName) {
  Lists lists;
  // "Dup" stands at index 4 and again at index 9, so the expected Material{4} shows that the first
  // match wins. The two "Oaks" below check the same for one-based ids, where the first is id 1.
  lists.materials = named<core::Material>({"a", "b", "c", "d", "Dup", "e", "f", "g", "h", "Dup"});
  lists.objects = named<ObjectLayer>({"Oaks", "Oaks"});
  const PaletteNames names = lists.names();
  struct Case {
    NamedLayerRef ref;
    std::optional<CombinedRef> expected;
  };
  // Names must match exactly: a different case or a space at either end finds nothing. The search
  // stays within the list of the given kind, so "Oaks" is found as an object layer but not as a
  // ground cover.
  const Case cases[] = {
      {named_ref::Material{"Dup"}, Material{4}},
      {named_ref::Material{"dup"}, std::nullopt},
      {named_ref::Material{" Dup"}, std::nullopt},
      {named_ref::Material{"Dup "}, std::nullopt},
      {named_ref::Biome{"Forest"}, Biome{1}},
      {named_ref::Biome{"Grass"}, std::nullopt},
      {named_ref::Stack{LayerKind::Object, "Oaks"}, Stack{LayerKind::Object, 1}},
      {named_ref::Stack{LayerKind::GroundCover, "Oaks"}, std::nullopt},
      {named_ref::Stack{LayerKind::Feature, "Vanilla Caves"}, Stack{LayerKind::Feature, 1}},
      {named_ref::Stack{LayerKind::Resource, "Vanilla Geo"}, Stack{LayerKind::Resource, 2}},
      {named_ref::Stack{LayerKind::Combined, "Oaks"}, std::nullopt},
      {named_ref::Stack{LayerKind::Annotation, "Oaks"}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(names.resolve_named(c.ref), c.expected) << rec::to_json_text(c.ref);
}

// References hold their position in a byte. An entry beyond 255 must give no result, since cutting
// the number down would point to another entry: index 300 would become 44, and id 256 would become
// 0.
TEST(PaletteNames, PositionsPastAByteDoNotResolve) {
  Lists lists;
  lists.materials.assign(301, core::Material{});
  lists.materials[255].name = "Last index";
  lists.materials[300].name = "Too far";
  // Ids start at 1, so the limit falls one element earlier than for materials. Element 254 has id
  // 255 and still resolves, while element 255 would need id 256.
  lists.covers.assign(256, GroundCover{});
  lists.covers[254].name = "Id 255";
  lists.covers[255].name = "Id 256";
  const PaletteNames names = lists.names();
  EXPECT_EQ(names.resolve_named(named_ref::Material{"Last index"}), CombinedRef(Material{255}));
  EXPECT_EQ(names.resolve_named(named_ref::Material{"Too far"}), std::nullopt);
  EXPECT_EQ(names.resolve_named(named_ref::Stack{LayerKind::GroundCover, "Id 255"}),
            CombinedRef(Stack{LayerKind::GroundCover, 255}));
  EXPECT_EQ(names.resolve_named(named_ref::Stack{LayerKind::GroundCover, "Id 256"}), std::nullopt);
  // The largest id also works in the other direction, back to the name.
  EXPECT_EQ(names.to_named(Stack{LayerKind::GroundCover, 255}),
            NamedLayerRef(named_ref::Stack{LayerKind::GroundCover, "Id 255"}));
}

TEST(PaletteNames, ComponentsTravelBetweenProjectsByName) {
  const Lists from;
  // Six references go out and four names come back. Biome{9} is past the end of its list and the
  // Combined kind has no name, so both are dropped without an error, and the rest keep their
  // order.
  const std::vector<CombinedRef> components = {Stack{LayerKind::Object, 3}, Material{2}, Biome{9},
                                               Stack{LayerKind::Combined, 1}, Stack{LayerKind::GroundCover, 1},
                                               Biome{0}};
  const std::vector<NamedLayerRef> travelling = from.names().to_named_list(components);
  EXPECT_EQ(travelling, (std::vector<NamedLayerRef>{named_ref::Stack{LayerKind::Object, "Birches"},
                                                    named_ref::Material{"Snow"},
                                                    named_ref::Stack{LayerKind::GroundCover, "Short grass"},
                                                    named_ref::Biome{"Plains"}}));
  // The receiving project orders its lists differently and lacks the ground cover.
  Lists to;
  // Positions change while names hold: Birches goes from id 3 to id 1, Snow from index 2 to index
  // 0, and Plains from index 0 to index 1. "Short grass" has no match here and is dropped, so four
  // names give three references.
  to.materials = named<core::Material>({"Snow", "Grass"});
  to.objects = named<ObjectLayer>({"Birches"});
  to.covers.clear();
  to.biomes = named<BiomeDef>({"Desert", "Plains"});
  EXPECT_EQ(to.names().resolve_named_list(travelling),
            (std::vector<CombinedRef>{Stack{LayerKind::Object, 1}, Material{0}, Biome{1}}));
}

// Succeeds only while names are unique within each default list. A repeated name would resolve to
// its first holder, and the later entry would fail the comparison.
TEST(PaletteNames, EveryDefaultResolvesToItself) {
  const auto materials = layers::default_materials();
  const auto biomes = layers::default_biomes();
  const auto covers = layers::default_ground_covers();
  const auto resources = layers::default_resource_layers();
  // The object and feature lists are not given and stay empty, which the last check of this test
  // relies on.
  const PaletteNames names{
      .materials = materials, .biomes = biomes, .ground_covers = covers, .resource_layers = resources};
  // The counter is a byte, so the loop ends only if there are at most 255 materials. With 256 it
  // would wrap to 0 and never reach the size.
  for (uint8_t i = 0; i < materials.size(); ++i) {
    const auto n = names.to_named(Material{i});
    ASSERT_TRUE(n);
    EXPECT_EQ(names.resolve_named(*n), CombinedRef(Material{i}));
  }
  // Starts at 1 because stack ids do. Since the bound is inclusive, the byte counter needs a list
  // of at most 254 entries to end.
  for (uint8_t id = 1; id <= resources.size(); ++id) {
    const auto n = names.to_named(Stack{LayerKind::Resource, id});
    ASSERT_TRUE(n);
    EXPECT_EQ(names.resolve_named(*n), CombinedRef(Stack{LayerKind::Resource, id}));
  }
  EXPECT_EQ(names.to_named(Stack{LayerKind::Object, 1}), std::nullopt) << "an empty list names nothing";
}

TEST(ExportStepsOptional, BadTagsAndTruncationAreRefused) {
  // The first byte of a stored optional says whether a value follows, and 02 is not a known tag.
  auto tag = rec::decode_bytes<std::optional<ExportSteps>>(test::hex("02"));
  ASSERT_THAT(tag, test::FailsWith(ErrorKind::InvalidData));
  EXPECT_NE(tag.error().message().find("tag for enum is not valid"), std::string::npos) << tag.error().message();
  // The tag 01 announces a value, but the input ends before that value is complete.
  EXPECT_THAT(rec::decode_bytes<std::optional<ExportSteps>>(test::hex("01 00 00 00 00 00 00 00")),
              test::FailsWith(ErrorKind::InvalidData));
  // The second byte is the only one here that is neither 0 nor 1, so it is the one refused as a
  // bool.
  auto flag = rec::decode_bytes<ExportSteps>(test::hex("00 02 00 00 00 00 00"));
  ASSERT_THAT(flag, test::FailsWith(ErrorKind::InvalidData));
  EXPECT_NE(flag.error().message().find("invalid u8 while decoding bool"), std::string::npos)
      << flag.error().message();
}

}  // namespace
}  // namespace quarrend::core
