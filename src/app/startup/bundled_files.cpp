// The built-in texts carried by the program: About pages, release notes and example scripts.
#include "app/startup/bundled_files.hpp"

namespace quarrend::app_dirs {
namespace {

constexpr std::string_view kAboutEn = R"md(# Quarrend

A terrain editor for Minecraft Java Edition worlds.

Shape a map cell by cell with brushes, a node graph, erosion, rivers and scripts; preview it in
2D, in 3D and in first person; export it as a playable world or as images.

- Projects are single files with the extension `.quarrend`.
- Your settings, libraries, scripts and logs live in the data folder
  (`~/.local/share/Quarrend`, or `$XDG_DATA_HOME/Quarrend`).
- Anonymous usage and crash reports can be switched off in the preferences, or with the
  environment variables `DO_NOT_TRACK` or `QUARREND_NO_TELEMETRY`.
)md";

constexpr std::string_view kAboutFr = R"md(# Quarrend

Un éditeur de terrain pour les mondes de Minecraft Java Edition.

Modelez une carte cellule par cellule avec des pinceaux, un graphe de nœuds, l'érosion, des
rivières et des scripts ; prévisualisez-la en 2D, en 3D et à la première personne ; exportez-la
en monde jouable ou en images.

- Les projets sont des fichiers uniques d'extension `.quarrend`.
- Vos réglages, bibliothèques, scripts et journaux sont dans le dossier de données
  (`~/.local/share/Quarrend`, ou `$XDG_DATA_HOME/Quarrend`).
- Les rapports anonymes d'utilisation et de plantage se désactivent dans les préférences, ou
  avec les variables d'environnement `DO_NOT_TRACK` ou `QUARREND_NO_TELEMETRY`.
)md";

constexpr std::string_view kChangelogDe = R"md(# 1.10.2

- Absturzberichte werden im Ordner `crash-reports` des Datenordners abgelegt.
- Einstellungen werden über eine temporäre Datei gespeichert, sodass ein Absturz nie eine
  beschädigte `options.json` hinterlässt; eine unlesbare Einstellungsdatei wird als
  `options.json.bad` aufbewahrt.
- Übersetzungen lassen sich hinzufügen, indem man eine TOML-Tabelle in den Ordner
  `translations` legt.
)md";

constexpr std::string_view kChangelogEn = R"md(# 1.10.2

- Crash reports are written to the `crash-reports` folder of the data folder.
- Settings are saved through a temporary file, so a crash never leaves a damaged `options.json`;
  a settings file that cannot be read is kept aside as `options.json.bad`.
- Translations can be added by placing a TOML table in the `translations` folder.
)md";

constexpr std::string_view kChangelogEs = R"md(# 1.10.2

- Los informes de error se escriben en la carpeta `crash-reports` de la carpeta de datos.
- Los ajustes se guardan mediante un archivo temporal, así que un cierre inesperado nunca deja un
  `options.json` dañado; un archivo de ajustes ilegible se conserva aparte como
  `options.json.bad`.
- Se pueden añadir traducciones colocando una tabla TOML en la carpeta `translations`.
)md";

constexpr std::string_view kChangelogFr = R"md(# 1.10.2

- Les rapports de plantage sont écrits dans le dossier `crash-reports` du dossier de données.
- Les réglages sont enregistrés via un fichier temporaire : un plantage ne laisse jamais un
  `options.json` abîmé ; un fichier de réglages illisible est mis de côté sous le nom
  `options.json.bad`.
- Une traduction s'ajoute en plaçant une table TOML dans le dossier `translations`.
)md";

constexpr std::string_view kScriptRaiseAll = R"rhai(// Raise / lower all: adds a constant height to every cell of the map.
//
// A script may define three declaration functions and must define the one that does the work:
//   meta()        a map with the display "name", a "description", and the flags "undo" (record
//                 the change so it can be undone; true unless set to false) and "iterative"
//                 (run in repeated passes; false unless set to true);
//   params()      an array of parameter declarations, each a map with "id", "label", "type"
//                 ("int", "float", "bool", "text", "choice", "layer", "color" or "map2d") and,
//                 by type, "min", "max", "value", "options" or "layer_type";
//   apply(map, p) changes the map; p holds the chosen value of every parameter under its id.

fn meta() {
    #{ name: "Raise / lower all", description: "Adds the same height to every cell of the map." }
}

fn params() {
    [
        #{ id: "amount", label: "Amount", "type": "float", min: -64.0, max: 64.0, value: 8.0 }
    ]
}

fn apply(map, p) {
    let w = map.width();
    let h = map.height();
    let amount = p.amount;
    for z in 0..h {
        if map.is_cancelled() {
            return;
        }
        for x in 0..w {
            map.add_height(x, z, amount);
        }
        map.report_progress(z + 1, h, "Raising");
    }
}
)rhai";

constexpr std::string_view kScriptPaintByAltitude = R"rhai(// Paint by altitude: paints a material on every cell above (or below) a height.
//
// A script may define three declaration functions and must define the one that does the work:
//   meta()        a map with the display "name", a "description", and the flags "undo" (record
//                 the change so it can be undone; true unless set to false) and "iterative"
//                 (run in repeated passes; false unless set to true);
//   params()      an array of parameter declarations, each a map with "id", "label", "type"
//                 ("int", "float", "bool", "text", "choice", "layer", "color" or "map2d") and,
//                 by type, "min", "max", "value", "options" or "layer_type";
//   apply(map, p) changes the map; p holds the chosen value of every parameter under its id.

fn meta() {
    #{ name: "Paint by altitude", description: "Paints a material above or below a height." }
}

fn params() {
    [
        #{ id: "material", label: "Material", "type": "layer", layer_type: "material" },
        #{ id: "mode", label: "Where", "type": "choice", options: ["above", "below"], value: "above" },
        #{ id: "threshold", label: "Height", "type": "int", min: -64, max: 320, value: 96 }
    ]
}

fn apply(map, p) {
    let material = p.material.index;
    let above = p.mode == "above";
    let threshold = p.threshold.to_float();
    let w = map.width();
    let h = map.height();
    for z in 0..h {
        if map.is_cancelled() {
            return;
        }
        for x in 0..w {
            let height = map.get_height(x, z);
            if (above && height >= threshold) || (!above && height <= threshold) {
                map.set_surface(x, z, material);
            }
        }
        map.report_progress(z + 1, h, "Painting");
    }
}
)rhai";

constexpr std::string_view kScriptNormalize = R"rhai(// Normalize: stretches the relief so that its lowest and highest cells reach the map's height
// limits.
//
// A script may define three declaration functions and must define the one that does the work:
//   meta()        a map with the display "name", a "description", and the flags "undo" (record
//                 the change so it can be undone; true unless set to false) and "iterative"
//                 (run in repeated passes; false unless set to true);
//   params()      an array of parameter declarations, each a map with "id", "label", "type"
//                 ("int", "float", "bool", "text", "choice", "layer", "color" or "map2d") and,
//                 by type, "min", "max", "value", "options" or "layer_type";
//   apply(map, p) changes the map; p holds the chosen value of every parameter under its id.

fn meta() {
    #{ name: "Normalize", description: "Stretches the heights to the map's height limits.", undo: false }
}

fn apply(map, p) {
    let w = map.width();
    let h = map.height();
    if w == 0 || h == 0 {
        return;
    }
    let lo = map.get_height(0, 0);
    let hi = lo;
    for z in 0..h {
        for x in 0..w {
            let v = map.get_height(x, z);
            if v < lo { lo = v; }
            if v > hi { hi = v; }
        }
        map.report_progress(z + 1, 2 * h, "Measuring");
    }
    if hi <= lo {
        return;
    }
    let bottom = map.min_height().to_float();
    let top = map.max_height().to_float();
    let scale = (top - bottom) / (hi - lo);
    for z in 0..h {
        if map.is_cancelled() {
            return;
        }
        for x in 0..w {
            map.set_height(x, z, bottom + (map.get_height(x, z) - lo) * scale);
        }
        map.report_progress(h + z + 1, 2 * h, "Stretching");
    }
}
)rhai";

constexpr std::string_view kScriptPaintColorZone = R"rhai(// Paint color zone: paints the material closest to a colour wherever a zone is set.
//
// A script may define three declaration functions and must define the one that does the work:
//   meta()        a map with the display "name", a "description", and the flags "undo" (record
//                 the change so it can be undone; true unless set to false) and "iterative"
//                 (run in repeated passes; false unless set to true);
//   params()      an array of parameter declarations, each a map with "id", "label", "type"
//                 ("int", "float", "bool", "text", "choice", "layer", "color" or "map2d") and,
//                 by type, "min", "max", "value", "options" or "layer_type";
//   apply(map, p) changes the map; p holds the chosen value of every parameter under its id.

fn meta() {
    #{ name: "Paint color zone", description: "Paints the material nearest to a colour inside a zone." }
}

fn params() {
    [
        #{ id: "color", label: "Colour", "type": "color", value: "#4caf50" },
        #{ id: "all_blocks", label: "Search all blocks", "type": "bool", value: false },
        #{ id: "zone", label: "Zone", "type": "map2d" }
    ]
}

fn apply(map, p) {
    let c = p.color;
    let material = if p.all_blocks {
        map.nearest_block_material(c.r, c.g, c.b)
    } else {
        map.nearest_material(c.r, c.g, c.b)
    };
    if material < 0 {
        throw "no material matches this colour";
    }
    let zone = p.zone;
    let everywhere = zone.width() == 0;
    let w = map.width();
    let h = map.height();
    for z in 0..h {
        if map.is_cancelled() {
            return;
        }
        for x in 0..w {
            if everywhere || zone.get(x, z) >= 0.5 {
                map.set_surface(x, z, material);
            }
        }
        map.report_progress(z + 1, h, "Painting");
    }
}
)rhai";

constexpr std::string_view kScriptConway = R"rhai(// Conway: one step of the Game of Life per pass, inside the selection's bounding box.
// The living cells come in through the map2d parameter "cells" and go out through the output
// of the same name, which feeds the next pass.

fn meta() {
    #{ name: "Conway", description: "One Game of Life step per pass.", undo: false, iterative: true }
}

fn params() {
    [
        #{ id: "cells", label: "Living cells", "type": "map2d" },
        #{ id: "material", label: "Material", "type": "layer", layer_type: "material" }
    ]
}

fn outputs() {
    [ #{ id: "cells", label: "Living cells", "type": "map2d" } ]
}

fn apply(map, p) {
    let w = map.width();
    let h = map.height();
    let cells = p.cells;
    if cells.width() != w || cells.height() != h {
        cells = new_map2d(w, h);
    }
    let counts = cells.neighbor_count(0.5);
    let next = new_map2d(w, h);
    let b = map.selection_bounds();
    let material = p.material.index;
    for z in b[1]..=b[3] {
        for x in b[0]..=b[2] {
            let alive = cells.get(x, z) >= 0.5;
            let n = counts.get(x, z);
            if n == 3.0 || (alive && n == 2.0) {
                next.set(x, z, 1.0);
                map.set_surface(x, z, material);
            }
        }
    }
    map.set_output("cells", next);
}
)rhai";

constexpr std::string_view kScriptCyclic = R"rhai(// Cyclic automaton: 16 states on the selection's bounding box, whose edges wrap around. A cell
// moves on to the next state when one of its eight neighbours already holds it. The states are
// drawn with the 16 annotation colours; the first pass seeds them from "seed".

fn meta() {
    #{ name: "Cyclic automaton", description: "A 16-state cyclic cellular automaton.", undo: false, iterative: true }
}

fn params() {
    [
        #{ id: "cells", label: "States", "type": "map2d" },
        #{ id: "seed", label: "Seed", "type": "int", min: 0, max: 1000000, value: 1 }
    ]
}

fn outputs() {
    [ #{ id: "cells", label: "States", "type": "map2d" } ]
}

fn apply(map, p) {
    let b = map.selection_bounds();
    let w = b[2] - b[0] + 1;
    let h = b[3] - b[1] + 1;
    let full = p.cells;
    let local = new_map2d(w, h);
    if p.iteration == 0 || full.width() != map.width() || full.height() != map.height() {
        let s = p.seed.abs();
        for z in 0..h {
            for x in 0..w {
                s = (s * 1103515245 + 12345) % 2147483648;
                local.set(x, z, (s / 65536) % 16);
            }
        }
    } else {
        let cur = new_map2d(w, h);
        for z in 0..h {
            for x in 0..w {
                cur.set(x, z, full.get(b[0] + x, b[1] + z));
            }
        }
        for state in 0..16 {
            let succ = (state + 1) % 16;
            let counts = cur.neighbor_count_equal(succ, true);
            for z in 0..h {
                for x in 0..w {
                    let v = cur.get(x, z);
                    if (v - state.to_float()).abs() < 0.5 {
                        local.set(x, z, if counts.get(x, z) > 0.0 { succ } else { state });
                    }
                }
            }
        }
    }
    let ids = new_map2d(w, h);
    let out = new_map2d(map.width(), map.height());
    for z in 0..h {
        for x in 0..w {
            let v = local.get(x, z);
            ids.set(x, z, v + 1.0);
            out.set(b[0] + x, b[1] + z, v);
        }
    }
    map.set_annotation_ids(ids, b[0], b[1]);
    map.set_output("cells", out);
}
)rhai";

constexpr BundledFile kAbout[] = {{"en.md", kAboutEn}, {"fr.md", kAboutFr}};
constexpr BundledFile kChangelogs[] = {
    {"de.md", kChangelogDe}, {"en.md", kChangelogEn}, {"es.md", kChangelogEs}, {"fr.md", kChangelogFr}};
constexpr ExampleScript kScripts[] = {
    {"raise_all.rhai", kScriptRaiseAll, true},
    {"paint_by_altitude.rhai", kScriptPaintByAltitude, true},
    {"normalize.rhai", kScriptNormalize, true},
    {"paint_color_zone.rhai", kScriptPaintColorZone, true},
    {"conway.rhai", kScriptConway, false},
    {"cyclic.rhai", kScriptCyclic, false},
};

}  // namespace

const std::span<const BundledFile> BUNDLED_ABOUT = kAbout;
const std::span<const BundledFile> BUNDLED_CHANGELOGS = kChangelogs;
const std::span<const ExampleScript> EXAMPLE_SCRIPTS = kScripts;

}  // namespace quarrend::app_dirs
