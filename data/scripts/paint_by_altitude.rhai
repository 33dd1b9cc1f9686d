// Paint by altitude: paints a material on every cell above (or below) a height.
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
