# shellcheck shell=bash
# What the named checkpoints of a walkthrough must show, whatever their
# hashes (sourced by the walkthrough tests):
#   . walk_content.sh
#   check_content <walk> <picture folder> <content file> <stage>
# <picture folder> holds the frames "sorvane-dev play --pngs" wrote, one
# "<name>.png" per named checkpoint; <content file> lists what each must
# show, one assert a line (# starts a comment, blank lines are skipped):
#   <walk> <checkpoint> picture <x> <y> <picture> <px> <py>
#       the frame's pixel at x,y is the pixel px,py of the generated
#       picture (a PNG of <stage>, the folder sample/tools/pictures.sh drew
#       into), within 24 of each channel; the picture's pixel there is
#       opaque. The points come from where the sample's scripts put the
#       pictures.
#   <walk> <checkpoint> contrast <x> <y> <w> <h> [what]
#       the box holds text on its ground at a contrast of at least 4.5:1
#   <walk> <checkpoint> label <x> <y> <w> <h> [what]
#       the box is a button (its rim included) that carries a label at a
#       contrast of at least 4.5:1 with its face: its rounded ends and rim
#       are left out (h / 2 at each side, 4 at the top and the bottom), and
#       what is left is more than a flat face
#   <walk> <checkpoint> blank <x> <y> <w> <h> [what]
#       the box shows nothing on its ground: it reads below 1.5:1 (no
#       label, no text, no button's rim over it)
# Lines of other walks are passed over. Each failed assert goes through the
# caller's fail function (when it has one) and says what the frame showed.
# ImageMagick reads the pictures.
#
# The contrast of a box: its ground is the colour most of its pixels have
# (the mean of the largest group of pixels alike to 1/16 of each
# channel); each pixel is measured against the ground by WCAG's ratio
# (L1 + 0.05) / (L2 + 0.05) of the relative luminances; the box reads at
# the ratio its text's pixels reach: that of the pixel at the rank of 0.5%
# of the box (and at least the 8th) counted from the highest. A flat
# rectangle reads at 1; anti-aliased edges do not lower what a text's
# strokes reach.

if ! declare -F fail > /dev/null; then
  fail() { echo "FAIL: $*"; }
fi

# content_pixels <png> <alpha: 0|1>: one "r g b[ a]" line per pixel, row
# by row.
content_pixels() {
  if [ "$2" = 1 ]; then
    convert "$1" -alpha on -depth 8 rgba:- | od -An -v -tu1 -w4
  else
    convert "$1" -alpha off -depth 8 rgb:- | od -An -v -tu1 -w3
  fi
}

# content_measure <width> <asserts>: reads the pixels of a picture (stdin,
# as content_pixels gives them) and answers each assert of the list (one
# a line: "<n> pixel <x> <y>" or "<n> box <x> <y> <w> <h>") with "<n>
# <r> <g> <b>[ <a>]" or "<n> <ratio> <ground> <text>".
content_measure() {
  awk -v width="$1" -v list="$2" '
    function lin(c) { c /= 255; return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ^ 2.4 }
    function lum(r, g, b) { return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b) }
    BEGIN {
      n = split(list, lines, "\n")
      for (i = 1; i <= n; i++) {
        if (split(lines[i], f, " ") < 4) continue
        id[++k] = f[1]; kind[k] = f[2]; x[k] = f[3]; y[k] = f[4]; w[k] = (f[2] == "pixel" ? 1 : f[5]); h[k] = (f[2] == "pixel" ? 1 : f[6])
      }
    }
    {
      px = (NR - 1) % width; py = int((NR - 1) / width)
      for (j = 1; j <= k; j++) {
        if (px < x[j] || px >= x[j] + w[j] || py < y[j] || py >= y[j] + h[j]) continue
        if (kind[j] == "pixel") { got[j] = $1 " " $2 " " $3 (NF > 3 ? " " $4 : ""); continue }
        m = ++count[j]; R[j, m] = $1; G[j, m] = $2; B[j, m] = $3
        key = j SUBSEP int($1 / 16) SUBSEP int($2 / 16) SUBSEP int($3 / 16)
        group[key]++; sr[key] += $1; sg[key] += $2; sb[key] += $3
      }
    }
    END {
      for (j = 1; j <= k; j++) {
        if (kind[j] == "pixel") { print id[j], (got[j] == "" ? "none" : got[j]); continue }
        best = ""
        for (key in group) { split(key, q, SUBSEP); if (q[1] == j && (best == "" || group[key] > group[best])) best = key }
        if (best == "") { print id[j], "0 none none"; continue }
        gr = sr[best] / group[best]; gg = sg[best] / group[best]; gb = sb[best] / group[best]
        Lg = lum(gr, gg, gb)
        delete bins; delete at
        for (m = 1; m <= count[j]; m++) {
          L = lum(R[j, m], G[j, m], B[j, m])
          r = L > Lg ? (L + 0.05) / (Lg + 0.05) : (Lg + 0.05) / (L + 0.05)
          bin = int(r * 100); bins[bin]++; if (!(bin in at)) at[bin] = m
        }
        rank = int(w[j] * h[j] / 200); if (rank < 8) rank = 8; if (rank > count[j]) rank = count[j]
        seen = 0
        for (bin = 2100; bin > 100; bin--) if ((seen += bins[bin]) >= rank) break
        m = at[bin]
        printf "%s %.2f #%02x%02x%02x #%02x%02x%02x\n", id[j], bin / 100, gr, gg, gb, R[j, m], G[j, m], B[j, m]
      }
    }'
}

check_content() {
  local walk=$1 pictures=$2 file=$3 stage=$4
  local n=0 bad=0 line name kind
  local -a asserts=()
  local -A frames=() pics=()
  while read -r line; do
    line=${line%%#*}
    [ -n "${line// /}" ] || continue
    # shellcheck disable=SC2086
    set -- $line
    [ "$1" = "$walk" ] || continue
    asserts+=("$line")
    frames[$2]=1
    [ "$3" = picture ] && pics[$6]=1
  done < <(sed 's/\r$//' "$file")
  # The generated pictures' points, each picture read once.
  local -A want=()
  local pic list i result
  for pic in "${!pics[@]}"; do
    list=""
    for i in "${!asserts[@]}"; do
      # shellcheck disable=SC2086
      set -- ${asserts[$i]}
      [ "$3" = picture ] && [ "$6" = "$pic" ] && list+="$i pixel $7 $8"$'\n'
    done
    while read -r i result; do want[$i]=$result; done < <(
      content_pixels "$stage/$pic" 1 | content_measure "$(identify -format %w "$stage/$pic")" "$list")
  done
  # Each frame read once, its asserts measured together.
  local -A got=()
  for name in "${!frames[@]}"; do
    list=""
    for i in "${!asserts[@]}"; do
      # shellcheck disable=SC2086
      set -- ${asserts[$i]}
      [ "$2" = "$name" ] || continue
      case $3 in
        picture) list+="$i pixel $4 $5"$'\n' ;;
        contrast | blank) list+="$i box $4 $5 $6 $7"$'\n' ;;
        label) list+="$i box $(($4 + $7 / 2)) $(($5 + 4)) $(($6 - $7)) $(($7 - 8))"$'\n' ;;
      esac
    done
    [ -f "$pictures/$name.png" ] || continue
    while read -r i result; do got[$i]=$result; done < <(content_pixels "$pictures/$name.png" 0 | content_measure 800 "$list")
  done
  for i in "${!asserts[@]}"; do
    # shellcheck disable=SC2086
    set -- ${asserts[$i]}
    name=$2 kind=$3
    n=$((n + 1))
    if [ ! -f "$pictures/$name.png" ]; then
      fail "content of $walk/$name: no frame $pictures/$name.png"
      bad=$((bad + 1))
      continue
    fi
    case $kind in
      picture)
        if ! awk -v w="${want[$i]:-}" -v g="${got[$i]:-}" 'BEGIN { if (split(w, a, " ") != 4 || split(g, b, " ") != 3) exit 1
               if (a[4] != 255) exit 1
               for (c = 1; c <= 3; c++) { d = a[c] - b[c]; if (d > 24 || d < -24) exit 1 } }'; then
          fail "content of $walk/$name: $4,$5 shows (${got[$i]:-nothing}), not $6 at $7,$8 (${want[$i]:-nothing}, with its alpha)"
          bad=$((bad + 1))
        fi
        ;;
      contrast | label)
        result=${got[$i]:-0 none none}
        if ! awk -v r="${result%% *}" 'BEGIN { exit !(r >= 4.5) }'; then
          fail "content of $walk/$name: the $kind $4,$5 ${6}x$7${8:+ (${*:8})} reads at ${result%% *}:1" \
               "(ground and text ${result#* })"
          bad=$((bad + 1))
        fi
        ;;
      blank)
        result=${got[$i]:-0 none none}
        if ! awk -v r="${result%% *}" 'BEGIN { exit !(r > 0 && r < 1.5) }'; then
          fail "content of $walk/$name: the box $4,$5 ${6}x$7${8:+ (${*:8})} is not blank: it reads at" \
               "${result%% *}:1 (ground and text ${result#* })"
          bad=$((bad + 1))
        fi
        ;;
      *)
        fail "content of $walk/$name: unknown assert \"$kind\""
        bad=$((bad + 1))
        ;;
    esac
  done
  [ $bad -eq 0 ] && echo "content of $walk: $n asserts hold"
  return $((bad != 0))
}
