#!/bin/sh
# Makes the tree that bench_walk lists: 200,000 files in 2,220 nested folders
# (20 x 10 x 10 leaf folders of 100 files each; one file in ten is a dot-file and one in
# ten holds a few bytes). Reuses the tree when a complete one is already there.
# Usage: make_tree.sh [TREE [TOPS]]   (default /tmp/vx-bench-tree, 20 top folders; 100
# top folders make the million-file tree); prints the tree's path.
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

# The same hundred names in every leaf folder.
EMPTY=$(seq 0 99 | awk '$1 % 10 != 3 { printf (($1 % 10 == 7) ? ".dot_%03d\n" : "file_%03d.txt\n"), $1 }')
DATA=$(seq -f 'Data_%03g.bin' 3 10 99)

for a in $(seq -w 0 $((TOPS - 1))); do
    for b in $(seq -w 0 9); do
        for c in $(seq -w 0 9); do
            leaf="$WORK/Top$a/mid$b/Leaf$c"
            mkdir -p "$leaf"
            cd "$leaf"
            # shellcheck disable=SC2086  # the names hold no blanks
            touch $EMPTY
            for f in $DATA; do
                printf 'some bytes %s\n' "$f" > "$f"
            done
        done
    done
done
cd /

rm -rf "$TREE"
mv "$WORK" "$TREE"
trap - EXIT INT TERM
echo $((TOPS * 10000)) > "$MARK"
echo "$TREE"
