// Paint color zone: paints the material closest to a colour wherever a zone is set.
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
