#!/bin/sh
# Makes the tree that bench_walk lists: 200,000 files in 2,220 nested folders
# (20 x 10 x 10 leaf folders of 100 files each; one file in ten is a dot-file and one in
# ten holds a few bytes). Reuses the tree when a complete one is already there.
# Usage: make_tree.sh [TREE [TOPS]]   (default /tmp/vx-bench-tree, 20 top folders; 100
# top folders make the million-file tree, 300 the three-million one, 1000 ten million);
# prints the tree's path.
set -eu
TREE=${1:-/tmp/vx-bench-tree}
TOPS=${2:-20}
MARK="$TREE.complete"

if [ -f "$MARK" ] && [ -d "$TREE" ]; then
    echo "$TREE"
    exit 0
fi

WORK="$TREE.partial.$$"
rm -rf "$WORK" "$MARK"
mkdir -p "$WORK"
trap 'rm -rf "$WORK"' EXIT INT TERM

# One process makes the folders and one the files: a process per folder would take an
# hour for the larger trees. The same hundred names in every leaf folder.
awk -v tops="$TOPS" -v work="$WORK" 'BEGIN {
    for (a = 0; a < tops; ++a)
        for (b = 0; b < 10; ++b)
            for (c = 0; c < 10; ++c)
                printf "%s/Top%0*d/mid%d/Leaf%d\n", work, length(tops - 1), a, b, c
}' | xargs -d '\n' mkdir -p
awk -v tops="$TOPS" -v work="$WORK" 'BEGIN {
    for (a = 0; a < tops; ++a)
        for (b = 0; b < 10; ++b)
            for (c = 0; c < 10; ++c) {
                leaf = sprintf("%s/Top%0*d/mid%d/Leaf%d/", work, length(tops - 1), a, b, c)
                for (i = 0; i < 100; ++i) {
                    if (i % 10 == 3) {
                        name = sprintf("Data_%03d.bin", i)
                        printf "some bytes %s\n", name > (leaf name)
                    } else {
                        name = sprintf((i % 10 == 7) ? ".dot_%03d" : "file_%03d.txt", i)
                        printf "" > (leaf name)
                    }
                    close(leaf name)
                }
            }
}'

rm -rf "$TREE"
mv "$WORK" "$TREE"
trap - EXIT INT TERM
echo $((TOPS * 10000)) > "$MARK"
echo "$TREE"
