// Raise / lower all: adds a constant height to every cell of the map.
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
