// Cyclic automaton: 16 states on the selection's bounding box, whose edges wrap around. A cell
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
