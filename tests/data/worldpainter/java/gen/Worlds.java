package gen;

import java.awt.Point;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.ObjectOutputStream;
import java.io.Serializable;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.BitSet;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.zip.GZIPOutputStream;
import org.pepsoft.minecraft.Identity;
import org.pepsoft.minecraft.Material;
import org.pepsoft.worldpainter.*;
import org.pepsoft.worldpainter.layers.*;
import org.pepsoft.worldpainter.layers.groundcover.GroundCoverLayer;
import org.pepsoft.worldpainter.objects.*;

// A small world of two tiles with one layer of each kind the walk knows, custom terrains, custom
// biomes and two custom objects (a palette schematic and a block map), described in world.json and
// written as a world file (small.world: the stream in gzip).
final class Worlds {
  static Material material(String name, String... props) {
    Identity id = new Identity();
    id.name = name;
    if (props.length > 0) {
      id.properties = new TreeMap<>();
      for (int k = 0; k + 1 < props.length; k += 2) id.properties.put(props[k], props[k + 1]);
    }
    Material m = new Material();
    m.identity = id;
    return m;
  }

  static MixedMaterial mix(String name, int colour, Object... rows) {
    MixedMaterial m = new MixedMaterial();
    m.name = name;
    m.colour = colour;
    m.scale = 0.5f;
    m.mode = MixedMaterial.Mode.NOISE;
    m.rows = new Row[rows.length / 2];
    for (int k = 0; k < m.rows.length; k++) {
      m.rows[k] = new Row();
      m.rows[k].material = (Material) rows[2 * k];
      m.rows[k].occurrence = (Integer) rows[2 * k + 1];
    }
    return m;
  }

  static <T extends Layer> T layer(T l, String id, String name, int colour, Layer.DataSize size) {
    l.id = id;
    l.name = name;
    l.colour = colour;
    l.dataSize = size;
    return l;
  }

  static Tile tile(int x, int y, int base, Layer cover, Layer frost, Layer biome, Layer objects) {
    Tile t = new Tile();
    t.x = x;
    t.y = y;
    t.heightMap = new short[16384];
    t.waterLevel = new byte[16384];
    t.terrain = new byte[16384];
    for (int i = 0; i < 16384; i++) {
      t.heightMap[i] = (short) ((base + i % 128) * 256 + 128);
      t.waterLevel[i] = (byte) 62;
      t.terrain[i] = (byte) (i % 3);
    }
    t.heightMap[0] = (short) 0xFFFF;
    t.layerData = new LinkedHashMap<>();
    byte[] nibbles = new byte[8192];
    nibbles[0] = 0x3A;
    t.layerData.put(cover, nibbles);
    byte[] biomes = new byte[16384];
    java.util.Arrays.fill(biomes, (byte) 4);
    t.layerData.put(biome, biomes);
    t.bitLayerData = new LinkedHashMap<>();
    BitSet bits = new BitSet();
    bits.set(0);
    bits.set(200);
    t.bitLayerData.put(frost, bits);
    BitSet chunks = new BitSet();
    chunks.set(9);
    t.bitLayerData.put(objects, chunks);
    return t;
  }

  static void write(Path dir) throws IOException {
    Map<String, Object> meta = new HashMap<>();
    meta.put("name", "Small World");
    meta.put("org.pepsoft.worldpainter.wp.version", "2.99.1");

    GroundCoverLayer cover = layer(new GroundCoverLayer(), "gc1", "Gravel path", 0x808080, Layer.DataSize.NIBBLE);
    cover.mixedMaterial = mix("Path", 0x123456, material("minecraft:gravel"), 1, material("minecraft:cobblestone"), 5);
    cover.thickness = 2;
    cover.smooth = true;
    Frost frost = layer(new Frost(), "org.pepsoft.Frost", "Frost", 0xFFFFFF, Layer.DataSize.BIT);
    Biome biome = layer(new Biome(), "org.pepsoft.Biome", "Biome", 0, Layer.DataSize.BYTE);
    Bo2Layer trees = layer(new Bo2Layer(), "bo2", "Trees", 0x00FF00, Layer.DataSize.BIT_PER_CHUNK);
    trees.density = 30;

    Schem schem = new Schem();
    schem.name = "oak_big.schematic";
    schem.width = 2;
    schem.height = 1;
    schem.length = 2;
    schem.palette = new Material[] {material("minecraft:air"), material("minecraft:oak_log", "axis", "y"), null};
    schem.blocks = new int[] {1, 0, 2, 7};
    schem.attributes = new HashMap<>();
    schem.attributes.put("WPObject.frequency", 3);
    schem.attributes.put("WPObject.randomRotation", Boolean.FALSE);
    Bo2Object rock = new Bo2Object();
    rock.name = "rock";
    rock.blocks = new LinkedHashMap<>();
    Bo2BlockEntry stone = new Bo2BlockEntry();
    stone.material = material("minecraft:stone");
    rock.blocks.put(new Point3i(-1, 0, 0), stone);
    rock.blocks.put(new Point3i(1, 0, 4), stone);
    Bo2ObjectTube tube = new Bo2ObjectTube();
    tube.objects = new ArrayList<>(List.of(schem, rock));
    trees.objectProvider = tube;

    Dimension dim = new Dimension();
    dim.name = "Surface";
    dim.anchor = new Anchor();
    dim.anchor.role = Anchor.Role.DETAIL;
    dim.maxHeight = 320;
    dim.minHeight = -64;
    dim.seed = -1234567890123L;
    dim.borderLevel = 40;
    dim.tileFactory = new TileFactory();
    dim.tileFactory.theme = new Theme();
    dim.tileFactory.theme.waterHeight = 63;
    dim.customBiomes = new ArrayList<>();
    CustomBiome cb = new CustomBiome();
    cb.name = "Glade";
    cb.id = 200;
    cb.colour = 0x00AA00;
    dim.customBiomes.add(cb);
    CustomBiome bad = new CustomBiome();
    bad.name = "Too far";
    bad.id = 300;
    dim.customBiomes.add(bad);
    dim.tiles = new LinkedHashMap<>();
    dim.tiles.put(new Point(0, 0), tile(0, 0, 60, cover, frost, biome, trees));
    dim.tiles.put(new Point(1, -1), tile(1, -1, 70, cover, frost, biome, trees));

    Dimension nether = new Dimension();
    nether.name = "Nether";
    nether.anchor = new Anchor();
    nether.anchor.dim = 1;
    nether.anchor.role = Anchor.Role.DETAIL;
    nether.tiles = new HashMap<>();

    World2 world = new World2();
    world.name = "Small World";
    world.mixedMaterials = new MixedMaterial[] {mix("Sand mix", 0xEEDD99, material("minecraft:sand"), 2), null};
    world.dimensionsByAnchor = new LinkedHashMap<>();
    world.dimensionsByAnchor.put("surface", dim);
    world.dimensionsByAnchor.put("nether", nether);
    world.spawnPoint = new Point(5, -7);

    Gen.write(dir, "world", List.of(meta, world), false);
    java.nio.file.Files.delete(dir.resolve("world.ser"));
    try (ObjectOutputStream out = new ObjectOutputStream(new GZIPOutputStream(new FileOutputStream(dir.resolve("small.world").toFile())))) {
      out.writeObject(meta);
      out.writeObject(world);
    }
  }
}
