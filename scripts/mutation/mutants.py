"""The candidate changes of a C++ source, each with an id that stays the
same while the source does, and the fixed sample of them a run tests."""
import random
import re

# ---------------------------------------------------------------------------
# Reading C++ well enough: what is code, what is comment or literal.


def mask_source(text):
    """The lines of text with comments and the insides of string and
    character literals blanked, and the character literals' positions."""
    out = []
    chars = []  # (line, column, character) of one-character literals
    state = "code"
    raw_end = None
    i = 0
    line = 0
    buf = []
    n = len(text)

    def put(c):
        buf.append(c)

    while i < n:
        c = text[i]
        if c == "\n":
            out.append("".join(buf))
            buf = []
            line += 1
            i += 1
            if state in ("string", "char"):
                state = "code"
            continue
        if state == "code":
            if text.startswith("//", i):
                j = text.find("\n", i)
                j = n if j < 0 else j
                buf.append(" " * (j - i))
                i = j
                continue
            if text.startswith("/*", i):
                state = "block"
                put(" ")
                put(" ")
                i += 2
                continue
            m = re.match(r'R"([^(\s]*)\(', text[i:i + 20])
            if m and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
                raw_end = ")" + m.group(1) + '"'
                state = "raw"
                buf.append(" " * m.end())
                i += m.end()
                continue
            if c == '"':
                state = "string"
                put('"')
                i += 1
                continue
            if c == "'":
                # A digit separator, as in 1'000, is part of the number.
                j = len(buf) - 1
                while j >= 0 and (buf[j].isalnum() or buf[j] == "_"):
                    j -= 1
                if j + 1 < len(buf) and buf[j + 1].isdigit():
                    put("'")
                    i += 1
                    continue
                m = re.match(r"'(\\.|[^'\\\n])'", text[i:i + 4])
                if m and len(m.group(1)) == 1:
                    chars.append((line, len(buf) + 1, m.group(1)))
                state = "char"
                put("'")
                i += 1
                continue
            put(c)
            i += 1
            continue
        if state == "block":
            if text.startswith("*/", i):
                state = "code"
                put(" ")
                put(" ")
                i += 2
            else:
                put(" ")
                i += 1
            continue
        if state == "raw":
            if text.startswith(raw_end, i):
                state = "code"
                buf.append(" " * len(raw_end))
                i += len(raw_end)
            else:
                put(" ")
                i += 1
            continue
        # Inside a string or character literal.
        quote = '"' if state == "string" else "'"
        if c == "\\" and i + 1 < n and text[i + 1] != "\n":
            put(" ")
            put(" ")
            i += 2
            continue
        if c == quote:
            state = "code"
            put(quote)
        else:
            put(" ")
        i += 1
    out.append("".join(buf))
    return out, chars


STMT_KEYWORDS = {
    "return", "break", "continue", "goto", "case", "default", "using", "typedef", "namespace",
    "static_assert", "throw", "if", "for", "while", "do", "switch", "else", "template",
    "typename", "class", "struct", "union", "enum", "public", "private", "protected", "delete",
    "co_return", "friend", "extern", "explicit", "virtual", "static", "constexpr", "const",
    "inline", "auto", "unsigned", "signed", "int", "long", "short", "char", "bool", "void",
    "double", "float", "size_t", "uint64_t", "uint32_t", "uint16_t", "uint8_t",
}
ASSIGN_OPS = ["<<=", ">>=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "="]
OPERATORS = sorted(
    ["<<=", ">>=", "<=>", "->*", "...", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||", "+=", "-=",
     "*=", "/=", "%=", "&=", "|=", "^=", "++", "--", "->", "::", "<", ">", "+", "-", "!", "=", "&",
     "|", "^", "*", "/", "%", "~", "?", ":"],
    key=len, reverse=True)
NUMBER = re.compile(r"(?<![\w.'])(0[xX][0-9a-fA-F']+|[0-9][0-9']*)([uUlL]*)(?![\w.'])")


def strip_groups(s):
    """s without its (...) and [...] groups."""
    out = []
    depth = 0
    for c in s:
        if c in "([":
            depth += 1
        elif c in ")]":
            depth -= 1
        elif depth == 0:
            out.append(c)
    return "".join(out)


def balanced(s):
    depth = 0
    for c in s:
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth < 0:
                return False
    return depth == 0


def top_level_assignment(s):
    """The position and operator of s's top-level assignment, if any."""
    depth = 0
    i = 0
    while i < len(s):
        c = s[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif depth == 0:
            for op in OPERATORS:
                if s.startswith(op, i):
                    if op in ASSIGN_OPS:
                        return i, op
                    i += len(op) - 1
                    break
        i += 1
    return None


def deletable(code):
    """Whether the one-line statement code is an assignment or a call, not a
    declaration."""
    if not code.endswith(";") or not balanced(code):
        return False
    body = code[:-1].strip()
    first = re.match(r"[A-Za-z_]\w*", body)
    if first and first.group(0) in STMT_KEYWORDS:
        return False
    if re.fullmatch(r"(\+\+|--)[\w.\[\]>*-]+|[\w.\[\]>*-]+?(\+\+|--)", body.replace(" ", "")):
        return True
    a = top_level_assignment(body)
    if a:
        lhs = body[:a[0]].strip()
        rhs = body[a[0] + len(a[1]):].strip()
        if rhs in ("default", "delete", "0") and "(" in lhs:
            return False
        bare = strip_groups(lhs)
        return bool(bare) and not re.search(r"\s", bare) and re.match(r"[\w*(]", lhs) is not None
    if body.endswith(")") and "(" in body:
        callee = body[:body.index("(")]
        return bool(callee) and not re.search(r"\s", callee) and re.match(r"[A-Za-z_]", callee) is not None
    return False


class Mutant:
    __slots__ = ("file", "line", "col", "op", "original", "mutated")

    def __init__(self, file, line, col, op, original, mutated):
        self.file, self.line, self.col, self.op = file, line, col, op
        self.original, self.mutated = original, mutated

    @property
    def id(self):
        return f"{self.file}:{self.line + 1}:{self.col + 1}:{self.op}"


def bump_number(token, suffix):
    digits = token.replace("'", "")
    if digits[:2] in ("0x", "0X"):
        value = int(digits[2:], 16) + 1
        width = len(digits) - 2
        text = format(value, "x")
        if any(c.isupper() for c in digits[2:]):
            text = text.upper()
        return digits[:2] + text.rjust(width, "0") + suffix
    if len(digits) > 1 and digits.startswith("0"):
        return "0" + format(int(digits, 8) + 1, "o") + suffix
    return str(int(digits) + 1) + suffix


def is_space(s, i):
    return i < 0 or i >= len(s) or s[i] in " \t"


def enumerate_mutants(relpath, text):
    lines = text.split("\n")
    masked, chars = mask_source(text)
    chars_by_line = {}
    for ln, col, ch in chars:
        chars_by_line.setdefault(ln, []).append((col, ch))
    mutants = []
    braces = []  # "scope" (namespace, class) or "block" (a function's, a lambda's)
    head = ""
    prev_end = ";"
    continued_directive = False
    in_static_assert = False
    for ln, m in enumerate(masked):
        s = lines[ln]
        stripped = m.strip()
        directive = continued_directive or stripped.startswith("#")
        continued_directive = directive and m.rstrip().endswith("\\")
        if directive or not stripped:
            continue
        starts_statement = prev_end.endswith((";", "{", "}", ":", ")")) or prev_end in ("else", "do")
        if starts_statement and re.match(r"static_assert\b", stripped):
            in_static_assert = True
        skip = in_static_assert or re.search(r"\bassert\s*\(", m) is not None
        innermost = braces[-1] if braces else "scope"
        # The structure: which braces are blocks of statements.
        for c in m:
            if c == "{":
                braces.append("scope" if re.search(r"\b(class|struct|union|namespace|enum|extern)\b", head)
                              and "(" not in head.split("{")[-1] else "block")
                head = ""
            elif c == "}":
                if braces:
                    braces.pop()
                head = ""
            elif c == ";":
                head = ""
            else:
                head += c
        if in_static_assert and stripped.endswith(";"):
            in_static_assert = False
            prev_end = stripped
            continue
        prev = prev_end
        prev_end = stripped
        if skip:
            continue
        found = []

        def add(col, length, repl, op):
            found.append(Mutant(relpath, ln, col, op, s, s[:col] + repl + s[col + length:]))

        i = 0
        while i < len(m):
            if m[i] in " \t":
                i += 1
                continue
            w = re.match(r"[A-Za-z_]\w*|[0-9][\w.']*", m[i:])
            if w:
                i += w.end()
                continue
            op = next((o for o in OPERATORS if m.startswith(o, i)), None)
            if op is None:
                i += 1
                continue
            # clang-format spaces binary operators, not unary ones or the
            # angle brackets of templates.
            binary = is_space(m, i - 1) and is_space(m, i + len(op)) and m[:i].strip() != ""
            after = m[i + len(op):]
            if binary and op in ("<", "<=", ">", ">="):
                boundary = {"<": "<=", "<=": "<", ">": ">=", ">=": ">"}[op]
                negation = {"<": ">=", "<=": ">", ">": "<=", ">=": "<"}[op]
                add(i, len(op), boundary, "rel_boundary")
                add(i, len(op), negation, "rel_negate")
            elif binary and op in ("==", "!="):
                add(i, 2, "!=" if op == "==" else "==", "rel_negate")
            elif binary and op in ("&&", "||"):
                add(i, 2, "||" if op == "&&" else "&&", "logic_swap")
            elif binary and op in ("+", "-") and '"' not in (m[i - 2], m[i + 2:i + 3]):
                add(i, 1, "-" if op == "+" else "+", "arith_swap")
                one = re.match(r" 1(?![\w.'])", after)
                if one:
                    add(i, 3, op + " 0", "arith_zero")
                    if op == "+":
                        add(i, 3, "+ 2", "arith_two")
            elif binary and op in ("+=", "-="):
                add(i, 2, "-=" if op == "+=" else "+=", "arith_swap")
            elif op == "!" and not after.startswith("="):
                add(i, 1, "", "not_remove")
            i += len(op)
        for num in NUMBER.finditer(m):
            if m[num.start() - 1:num.start()] == "<" and m[num.end():num.end() + 1] == ">":
                continue  # a template's argument: another type, most likely none
            add(num.start(), num.end() - num.start(), bump_number(num.group(1), num.group(2)), "const_inc")
        for col, ch in chars_by_line.get(ln, []):
            bumped = chr(ord(ch) + 1)
            if 32 <= ord(ch) < 126 and bumped not in "'\\":
                add(col, 1, bumped, "char_inc")
        for r in re.finditer(r"\breturn (true|false);", m):
            pos = r.start(1)
            add(pos, len(r.group(1)), "false" if r.group(1) == "true" else "true", "return_flip")
        for r in re.finditer(r"\b(break|continue);", m):
            add(r.start(), len(r.group(1)), "continue" if r.group(1) == "break" else "break", "loop_swap")
        starts = prev.endswith((";", "{", "}", ":", ")")) or prev in ("else", "do")
        if innermost == "block" and starts and deletable(stripped):
            col = len(s) - len(s.lstrip())
            found.append(Mutant(relpath, ln, col, "stmt_delete", s, s[:col] + "{}"))
        seen = set()
        for mu in found:
            if mu.mutated != s and mu.mutated not in seen:
                seen.add(mu.mutated)
                mutants.append(mu)
    return mutants


# ---------------------------------------------------------------------------
# Choosing the sample.


def sample(mutants_by_file, count, seed, minimum=0):
    """count mutants, each file's share in proportion to its candidates
    (largest remainders) after minimum from each, chosen with a fixed seed."""
    total = sum(len(v) for v in mutants_by_file.values())
    if count >= total:
        return [m for f in sorted(mutants_by_file) for m in mutants_by_file[f]]
    floor = {f: min(minimum, len(v)) for f, v in mutants_by_file.items()}
    rest = max(0, count - sum(floor.values()))
    rest_total = sum(len(v) - floor[f] for f, v in mutants_by_file.items())
    shares = {f: floor[f] + rest * (len(v) - floor[f]) / rest_total for f, v in mutants_by_file.items()}
    quota = {f: int(x) for f, x in shares.items()}
    left = count - sum(quota.values())
    for f in sorted(shares, key=lambda f: (-(shares[f] - quota[f]), f))[:left]:
        quota[f] += 1
    chosen = []
    for f in sorted(mutants_by_file):
        rng = random.Random(f"{seed}:{f}")
        ms = sorted(mutants_by_file[f], key=lambda m: (m.line, m.col, m.op))
        chosen += sorted(rng.sample(ms, quota[f]), key=lambda m: (m.line, m.col, m.op))
    return chosen
