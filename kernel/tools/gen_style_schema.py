#!/usr/bin/env python3
"""Turns kernel/tools/style_schema.txt into kernel/style/schema.gen.h.

Run from anywhere: python3 kernel/tools/gen_style_schema.py
With --check it only compares and exits 1 when the header is stale.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.join(HERE, "style_schema.txt")
OUT = os.path.join(HERE, "..", "style", "schema.gen.h")

BLOCKS = ["core", "visual", "extended", "anim"]
FLAG_BITS = {"inherited": 1, "auto": 2, "nopct": 4, "nonneg": 8, "nonneglen": 16}


def flt(x):
    return (x if "." in x else x + ".0") + "f"


def c_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def parse():
    kinds, errors, props, enums, styles, metrics = [], [], [], [], [], []
    roles, defaults, scales, sets = [], [], [], []
    with open(SRC, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            word, rest = line.split(" ", 1)
            if word == "kind":
                parts = rest.split()
                if len(parts) not in (1, 2):
                    sys.exit(f"line {n}: a kind has a name and an optional refusal")
                kinds.append((parts[0], parts[1] if len(parts) == 2 else None))
            elif word == "error":
                errors.append(rest.strip())
            elif word == "property":
                parts = rest.split()
                name, kind, block, default, flags = parts[0], parts[1], parts[2], parts[3], parts[4:]
                if block not in BLOCKS:
                    sys.exit(f"line {n}: unknown block {block}")
                bits = 0
                for fl in flags:
                    if fl not in FLAG_BITS:
                        sys.exit(f"line {n}: unknown flag {fl}")
                    bits |= FLAG_BITS[fl]
                props.append((name, kind, bits, block, default))
            elif word in ("enum", "pair"):
                head, kws = rest.split(":", 1)
                name, plist = head.split(" ", 1)
                words = [k.strip() for k in kws.split("|")]
                if word == "pair" and len(words) != 2:
                    sys.exit(f"line {n}: a pair has two keywords")
                enums.append((name, plist.strip().split(","), words, word == "pair"))
            elif word == "set":
                head, members = rest.split(":", 1)
                sets.append((head.strip(), members.split(), n))
            elif word == "textstyle":
                head, rest2 = rest.split(" sizes: ")
                sizes, lines = rest2.split(" lines: ")
                name, alias, platform, default, weights, heights = head.split()
                sizes = sizes.split(",")
                lines = lines.split(",")
                weights = weights.split(",")
                heights = heights.split(",")
                if len(sizes) != 13 or len(lines) != 13 or len(weights) != 5 or len(heights) != 4:
                    sys.exit(f"line {n}: a text style has 13 sizes, 13 lines, 5 weights, 4 heights")
                styles.append((name, "" if alias == "-" else alias, platform, default, weights,
                               heights, sizes, lines))
            elif word == "metric":
                name, ladder = rest.split()
                ladder = ladder.split(",")
                if len(ladder) != 13:
                    sys.exit(f"line {n}: a metric has 13 sizes")
                metrics.append((name, ladder))
            elif word == "role":
                parts = rest.split()
                if len(parts) != 8:
                    sys.exit(f"line {n}: a role has eight fields")
                roles.append(parts)
            elif word == "namedefault":
                name, values = rest.split(": ", 1)
                cols = [v.strip() for v in values.split(" | ")]
                if len(cols) != 3:
                    sys.exit(f"line {n}: a named default has three values")
                defaults.append((name, cols))
            elif word == "scale":
                parts = rest.split()
                if len(parts) != 6:
                    sys.exit(f"line {n}: a scale token has five values")
                scales.append((parts[0], [("9999px" if v == "full" else v) for v in parts[1:]]))
            else:
                sys.exit(f"line {n}: unknown line {word}")
    if len(FLAG_BITS) + len(sets) > 32:
        sys.exit("more than 32 property flags and sets")
    return (kinds, errors, props, enums, styles, metrics, roles, defaults, scales,
            sets)


def generate():
    (kinds, errors, props, enums, styles, metrics, roles, defaults, scales,
     sets) = parse()
    kind_names = set(k for k, _ in kinds)
    for k, failure in kinds:
        if failure is not None and failure not in errors:
            sys.exit(f"kind {k}: unknown refusal {failure}")
    prop_index = {}
    for i, (name, kind, *_) in enumerate(props):
        if kind not in kind_names:
            sys.exit(f"property {name}: unknown kind {kind}")
        prop_index[name] = i
    # Each named set is one more flag bit, above the property flags.
    set_bits = {}
    for j, (name, members, n) in enumerate(sets):
        if name in set_bits or name in FLAG_BITS:
            sys.exit(f"line {n}: repeated set {name}")
        bit = 1 << (len(FLAG_BITS) + j)
        set_bits[name] = bit
        seen = set()
        for m in members:
            if m not in prop_index:
                sys.exit(f"line {n}: set {name}: unknown property {m}")
            if m in seen:
                sys.exit(f"line {n}: set {name}: repeated property {m}")
            seen.add(m)
            i = prop_index[m]
            name_, kind_, bits_, block_, default_ = props[i]
            props[i] = (name_, kind_, bits_ | bit, block_, default_)
    prop_enum = [255] * len(props)
    for e, (name, plist, _, _) in enumerate(enums):
        for p in plist:
            if p not in prop_index:
                sys.exit(f"enum {name}: unknown property {p}")
            prop_enum[prop_index[p]] = e

    o = []
    w = o.append
    w("// Generated by kernel/tools/gen_style_schema.py from kernel/tools/style_schema.txt.")
    w("// Do not edit: change the data file and run the generator.")
    w("// clang-format off")
    w("#pragma once")
    w("")
    w("#include <cstddef>")
    w("#include <cstdint>")
    w("#include <string_view>")
    w("")
    w("namespace kernel::style {")
    w("")
    w("using PropertyId = std::uint16_t;")
    w(f"inline constexpr std::size_t kPropertyCount = {len(props)};")
    w("")
    w("enum class ValueKind : std::uint8_t {")
    for k, _ in kinds:
        w(f"  {k},")
    w("};")
    w(f"inline constexpr std::string_view kValueKindNames[{len(kinds)}] = {{")
    for k, _ in kinds:
        w(f"    {c_string(k)},")
    w("};")
    w("")
    w("enum class StyleErrorKind : std::uint8_t {")
    for k in errors:
        w(f"  {k},")
    w("};")
    w(f"inline constexpr std::string_view kStyleErrorKindNames[{len(errors)}] = {{")
    for k in errors:
        w(f"    {c_string(k)},")
    w("};")
    w("")
    w("// The refusal of each compound value kind (Unsupported for the kinds whose")
    w("// grammar refuses with its own texts).")
    w(f"inline constexpr StyleErrorKind kValueKindRefusals[{len(kinds)}] = {{")
    for k, failure in kinds:
        w(f"    StyleErrorKind::{failure or 'Unsupported'},  // {k}")
    w("};")
    w("")
    w("// Property identifiers by name.")
    w("namespace prop {")
    for i, (name, *_) in enumerate(props):
        w(f"inline constexpr PropertyId {name} = {i};")
    w("}  // namespace prop")
    w("")
    text = "".join(p[0] for p in props)
    w(f"// The property names run together ({len(text)} bytes), cut by end offsets.")
    w("inline constexpr std::string_view kPropertyNameText =")
    for i in range(0, len(text), 90):
        w(f"    {c_string(text[i:i + 90])}")
    w("    ;")
    ends, pos = [], 0
    for p in props:
        pos += len(p[0])
        ends.append(pos)
    w(f"inline constexpr std::uint16_t kPropertyNameEnds[{len(props)}] = {{")
    for i in range(0, len(ends), 16):
        w("    " + ", ".join(str(x) for x in ends[i:i + 16]) + ",")
    w("};")
    w(f"inline constexpr ValueKind kPropertyKinds[{len(props)}] = {{")
    for name, kind, *_ in props:
        w(f"    ValueKind::{kind},  // {name}")
    w("};")
    w("")
    w("// Property flags: which properties inherit, and the admissions of lengths;")
    w("// then one bit per named property set of the data file.")
    for fl, bit in FLAG_BITS.items():
        w(f"inline constexpr std::uint32_t kFlag_{fl} = {bit};")
    for name, bit in set_bits.items():
        w(f"inline constexpr std::uint32_t kSet_{name} = {bit:#x};")
    w(f"inline constexpr std::uint32_t kPropertyFlags[{len(props)}] = {{")
    flags = [p[2] for p in props]
    for i in range(0, len(flags), 12):
        w("    " + ", ".join(f"{x:#x}" for x in flags[i:i + 12]) + ",")
    w("};")
    w("")
    w("// The block that holds each property (0 core, 1 visual, 2 extended, 3 the")
    w("// animation list beside the core block), its field's place in that block,")
    w("// and its default as a typed literal read once when the default blocks are built.")
    w(f"inline constexpr std::uint8_t kPropertyBlock[{len(props)}] = {{")
    blocks = [BLOCKS.index(p[3]) for p in props]
    for i in range(0, len(blocks), 24):
        w("    " + ", ".join(str(x) for x in blocks[i:i + 24]) + ",")
    w("};")
    counts = [0] * len(BLOCKS)
    slots = []
    for p in props:
        b = BLOCKS.index(p[3])
        slots.append(counts[b])
        counts[b] += 1
    w(f"inline constexpr std::uint16_t kPropertySlot[{len(props)}] = {{")
    for i in range(0, len(slots), 24):
        w("    " + ", ".join(str(x) for x in slots[i:i + 24]) + ",")
    w("};")
    w(f"inline constexpr std::uint16_t kBlockFieldCount[{len(BLOCKS)}] = {{" + ", ".join(str(c) for c in counts) + "};")
    w(f"inline constexpr std::string_view kPropertyDefault[{len(props)}] = {{")
    for p in props:
        w(f"    {c_string(p[4])},  // {p[0]}")
    w("};")
    w("")
    w("// Keyword enums. Each enum's keywords run together in kKeywordText;")
    w("// keyword i of the whole text ends at kKeywordEnds[i].")
    w("enum class KeywordEnum : std::uint8_t {")
    for name, _, _, _ in enums:
        w(f"  {name},")
    w("};")
    all_words = []
    infos = []
    for name, _, words, pair in enums:
        infos.append((name, len(all_words), len(words), pair))
        all_words.extend(words)
    ktext = "".join(all_words)
    w("inline constexpr std::string_view kKeywordText =")
    for i in range(0, len(ktext), 90):
        w(f"    {c_string(ktext[i:i + 90])}")
    w("    ;")
    ends, pos = [], 0
    for k in all_words:
        pos += len(k)
        ends.append(pos)
    w(f"inline constexpr std::uint16_t kKeywordEnds[{len(all_words)}] = {{")
    for i in range(0, len(ends), 16):
        w("    " + ", ".join(str(x) for x in ends[i:i + 16]) + ",")
    w("};")
    w("struct KeywordEnumInfo {")
    w("  std::string_view name;")
    w("  std::uint16_t first;  // index of its first keyword in kKeywordEnds")
    w("  std::uint8_t count;")
    w("  bool pair;  // two-valued: no match is 2, else 255")
    w("};")
    w(f"inline constexpr KeywordEnumInfo kKeywordEnums[{len(enums)}] = {{")
    for name, first, count, pair in infos:
        w(f"    {{{c_string(name)}, {first}, {count}, {'true' if pair else 'false'}}},")
    w("};")
    w("// The enum of each keyword property; 255 for the others.")
    w(f"inline constexpr std::uint8_t kPropertyEnum[{len(props)}] = {{")
    for i in range(0, len(prop_enum), 24):
        w("    " + ", ".join(str(x) for x in prop_enum[i:i + 24]) + ",")
    w("};")
    w("")
    w("// Text styles: sizes of text that scale with the preferred text size.")
    w("struct TextStyleRow {")
    w("  std::string_view name;         // after the -loram- prefix")
    w("  std::string_view apple_alias;  // empty when none")
    w("  std::string_view platform_name;")
    w("  float default_size;")
    w("  std::uint16_t weights[5];      // variant 0, adaptive, variants 1 to 3")
    w("  float line_heights[4];         // variants 0 to 3; 0 means normal")
    w("  float size_ladder[13];")
    w("  float line_ladder[13];")
    w("};")
    w(f"inline constexpr TextStyleRow kTextStyles[{len(styles)}] = {{")
    for name, alias, platform, default, weights, heights, sizes, lines in styles:
        hs = ", ".join("0" if h == "none" else flt(h) for h in heights)
        w(f"    {{{c_string(name)}, {c_string(alias)}, {c_string(platform)}, {default},")
        w(f"     {{{', '.join(weights)}}}, {{{hs}}},")
        w(f"     {{{', '.join(flt(x) for x in sizes)}}},")
        w(f"     {{{', '.join(flt(x) for x in lines)}}}}},")
    w("};")
    w("")
    w("// Named metrics: a ladder of 13 sizes in px each.")
    w("struct NamedMetricRow {")
    w("  std::string_view name;")
    w("  float ladder[13];")
    w("};")
    w(f"inline constexpr NamedMetricRow kNamedMetrics[{len(metrics)}] = {{")
    for name, ladder in metrics:
        w(f"    {{{c_string(name)}, {{{', '.join(flt(x) for x in ladder)}}}}},")
    w("};")
    w("")
    w("// System colour roles: name, platform alias, platform colour names and two")
    w("// fallback pairs (light, dark) as packed RGBA.")
    w("struct ColorRoleRow {")
    w("  std::string_view name;")
    w("  std::string_view alias;  // empty when none")
    w("  std::string_view ios_name;")
    w("  std::string_view macos_name;")
    w("  std::uint32_t light, dark, light2, dark2;")
    w("};")
    w(f"inline constexpr ColorRoleRow kColorRoles[{len(roles)}] = {{")
    for name, alias, ios, mac, l1, d1, l2, d2 in roles:
        a = "" if alias == "-" else alias
        w(f"    {{{c_string(name)}, {c_string(a)}, {c_string(ios)}, {c_string(mac)}, 0x{l1}, 0x{d1}, 0x{l2}, 0x{d2}}},")
    w("};")
    w("")
    w("// Named defaults: a whole declaration value per design (iOS, macOS, default).")
    w("struct DefaultValue {")
    w("  std::uint8_t kind;  // 0 number, 1 text")
    w("  double number;")
    w("  std::string_view text;")
    w("};")
    w("struct NamedDefaultRow {")
    w("  std::string_view name;  // after the -loram- prefix")
    w("  DefaultValue ios, mac, fallback;")
    w("};")

    def default_value(v):
        if v.startswith('"'):
            return "{1, 0, " + c_string(v[1:-1]) + "}"
        float(v)
        return "{0, " + v + ", {}}"

    w(f"inline constexpr NamedDefaultRow kNamedDefaults[{len(defaults)}] = {{")
    for name, cols in defaults:
        w(f"    {{{c_string(name)}, {default_value(cols[0])}, {default_value(cols[1])}, {default_value(cols[2])}}},")
    w("};")
    w("")
    w("// Scale tokens: the value text per design column (iOS, macOS, neutral, M3, cells).")
    w("struct ScaleTokenRow {")
    w("  std::string_view name;")
    w("  std::string_view values[5];")
    w("};")
    w(f"inline constexpr ScaleTokenRow kScaleTokens[{len(scales)}] = {{")
    for name, vals in scales:
        w(f"    {{{c_string(name)}, {{{', '.join(c_string(v) for v in vals)}}}}},")
    w("};")
    w("")
    w("}  // namespace kernel::style")
    return "\n".join(o) + "\n"


def main():
    text = generate()
    if "--check" in sys.argv:
        with open(OUT, encoding="utf-8") as f:
            sys.exit(0 if f.read() == text else 1)
    with open(OUT, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
