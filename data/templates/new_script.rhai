// Nouveau script Quarrend (Rhai).
// Voir les scripts d'exemple pour l'API complete.

fn meta() {
    #{
        name: "Mon script",
        description: "Decrivez ici ce que fait le script.",
        undo: true
    }
}

fn params() {
    [
        #{ id: "amount", label: "Quantite", "type": "int", min: 0, max: 100, value: 10 }
    ]
}

fn apply(map, p) {
    let w = map.width();
    let h = map.height();
    for z in 0..h {
        if map.is_cancelled() { return; }
        map.report_progress(z, h, "Traitement…");
        for x in 0..w {
            map.add_height(x, z, p.amount);
        }
    }
}
