// Conway: one step of the Game of Life per pass, inside the selection's bounding box.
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
