// Normalize: stretches the relief so that its lowest and highest cells reach the map's height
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
