#!/usr/bin/env python3
"""Generates the API record classes from the declarative record tables.

Every record is described once, in a table under src/model/*.json (format in
src/model/README.md); this script writes one header/source pair per record and
OXRecordTypes.h, the list of names the model factory knows. Standard library only.

    recordgen.py --out DIR TABLE.json...          write the files
    recordgen.py --list --out DIR TABLE.json...   print the paths it would write
    --reference TABLE.json                        records to refer to, not to write

The family rules live in the Kind classes below (storage, initial value, reading, the
family write test, cleanup); every departure a table may state is a named flag, handled in
one marked place ("departure: <flag>").
"""

import argparse
import json
import keyword
import os
import sys

PLAIN = {"bool": "false", "qint32": "0", "qint64": "0", "float": "0.0f", "double": "0.0"}
POINTED = {"QDateTime", "QDate", "QByteArray"}
ELEMENTS = set(PLAIN) | {"QString", "QDate", "QDateTime", "QByteArray"}

# Names a member may not take: C++ keywords and the members every record has.
CPP_KEYWORDS = set(
    "alignas alignof and and_eq asm auto bitand bitor bool break case catch char char16_t char32_t "
    "class compl const constexpr const_cast continue decltype default delete do double dynamic_cast "
    "else enum explicit export extern false float for friend goto if inline int long mutable "
    "namespace new noexcept not not_eq nullptr operator or or_eq private protected public register "
    "reinterpret_cast return short signed sizeof static static_assert static_cast struct switch "
    "template this thread_local throw true try typedef typeid typename union unsigned using virtual "
    "void volatile wchar_t while xor xor_eq".split()
)
RESERVED = CPP_KEYWORDS | {"init", "cleanup", "isSet", "asJson", "asJsonObject", "fromJson",
                           "fromJsonObject", "allFields", "json", "jsonOut", "readMember",
                           "readRemaining", "jsonKey", "jsonValue", "jsonMember", "readSeen", "readExtra",
                           "readKnown"}

RECORD_KEYS = {"class", "base", "fields", "factory", "textConstructor", "allFields", "extraKeysInto",
               "asJsonWrap", "enums", "report", "comment", "fieldsOnly"}
FIELD_KEYS = {"key", "type", "element", "getter", "member", "write", "isSet", "init", "declareLast",
              "keepClass", "setter", "handWritten", "comment", "include", "before", "from"}
TESTS = {"family", "always", "nonzero", "exists", "flagOrNotEmpty"}


class TableError(Exception):
    pass


def q(text):
    """A C++ QStringLiteral of `text` (a null QString for empty text)."""
    if not text:
        return "QString()"
    return 'QStringLiteral("%s")' % text.replace("\\", "\\\\").replace('"', '\\"')


def decl(cpp_type, name):
    """`cpp_type name`, with the pointer star against the name."""
    return cpp_type + name if cpp_type.endswith("*") else "%s %s" % (cpp_type, name)


def cap(name):
    return name[:1].upper() + name[1:]


# ---- kinds of field: the family rules ---------------------------------------------------

class Field:
    def __init__(self, spec, record):
        unknown = set(spec) - FIELD_KEYS
        if unknown:
            raise TableError("%s.%s: unknown field flags %s" % (record, spec.get("key"), sorted(unknown)))
        self.spec = spec
        self.record = record
        self.key = spec["key"]
        self.type = spec["type"]
        self.element = spec.get("element", "")
        member = spec.get("member") or "".join(c if c.isalnum() or c == "_" else "_" for c in self.key)
        if member[:1].isdigit() or member in RESERVED or keyword.iskeyword(member):
            member += "_"
        self.member = member
        self.flag = "m_%s_isSet" % member
        self.getter = spec.get("getter")
        self.write_test = spec.get("write", "family")
        self.isset_test = spec.get("isSet", "family")
        for test in (self.write_test, self.isset_test):
            if test is not False and test not in TESTS:
                raise TableError("%s.%s: unknown test %r" % (record, self.key, test))
        self.keep_class = bool(spec.get("keepClass"))
        self.hand_written = spec.get("handWritten")
        self.declare_last = bool(spec.get("declareLast"))
        self.init_value = spec.get("init")
        self.setter = spec.get("setter")

    # What the field is, by its type name and element type name.
    @property
    def kind(self):
        if self.hand_written:
            return "handWritten"
        if self.type in PLAIN:
            return "plain"
        if self.type == "QString":
            return "string"
        if self.type in POINTED:
            return "pointed"
        if self.type.startswith("OX"):
            return "record"
        if self.type == "QList":
            return "list"
        if self.type == "QMap":
            return "map"
        raise TableError("%s.%s: unknown type %r" % (self.record, self.key, self.type))

    def element_is_record(self):
        return self.element.startswith("OX")

    def element_cpp(self, for_map):
        """The element type a container holds."""
        if self.element_is_record():
            # A map value may turn into a generic record, so maps hold the base type; list
            # elements are always made for the element name and keep their class.
            return "OXObject *" if for_map else "%s *" % self.element
        if self.element in PLAIN:
            return self.element
        return "%s *" % self.element

    def storage(self):
        kind = self.kind
        if kind == "handWritten":
            return self.hand_written["storage"]
        if kind == "plain":
            return self.type
        if kind in ("string", "pointed"):
            return "%s *" % self.type
        if kind == "record":
            # departure: keepClass -- the field holds its class and never a generic record,
            # so it may be declared with it; any other record field is declared with the base.
            return "%s *" % self.type if self.keep_class else "OXObject *"
        if kind == "list":
            return "QList<%s> *" % self.element_cpp(False)
        return "QMap<QString, %s> *" % self.element_cpp(True)

    def initial(self):
        kind = self.kind
        if kind == "handWritten":
            return None
        if kind == "plain":
            # departure: init -- an initial value other than the kind's default.
            return str(self.init_value).lower() if self.init_value is not None else PLAIN[self.type]
        if kind == "string":
            if self.init_value is not None:
                return "new QString(%s)" % q(self.init_value)
            return "new QString()"
        if kind == "pointed":
            return "nullptr"
        if kind == "record":
            return "new %s()" % self.type
        return "new %s()" % self.storage()[:-2]

    def read_names(self):
        """The two names the field passes to setValue."""
        kind = self.kind
        if kind == "plain":
            return self.type, ""
        if kind in ("string", "pointed", "record"):
            return self.type, self.type
        return self.type, self.element

    def family_test(self):
        m = self.member
        kind = self.kind
        if kind == "plain":
            return self.flag
        if kind == "string":
            return "%s != nullptr && !%s->isEmpty()" % (m, m)
        if kind == "pointed":
            return "%s != nullptr" % m
        if kind == "record":
            return "%s != nullptr && %s->isSet()" % (m, m)
        if kind == "handWritten":
            return "has%s()" % cap(m)
        return "%s->size() > 0" % m

    def test(self, name):
        m = self.member
        if name == "family":
            return self.family_test()
        # departures: write / isSet -- tests other than the family's.
        if name == "always":
            return None
        if name == "nonzero":
            return "%s != 0" % m
        if name == "exists":
            return "%s != nullptr" % m
        if name == "flagOrNotEmpty":
            return "%s || %s->size() > 0" % (self.flag, m)
        raise TableError(name)

    def read(self, source):
        """The statements that read the field from the JSON value `source`."""
        if self.kind == "handWritten":
            return ["read%s(%s);" % (cap(self.member), source)]
        first, second = self.read_names()
        if self.keep_class:
            # departure: keepClass -- only an object replaces the record (made by the factory,
            # so of this class); null and every other kind of value leave it in place.
            return [
                "if (%s.isObject()) {" % source,
                "    OXObject *replacement = nullptr;",
                "    setValue(&replacement, %s, %s, %s);" % (source, q(first), q(second)),
                "    delete %s;" % self.member,
                "    %s = static_cast<%s *>(replacement);" % (self.member, self.type),
                "}",
            ]
        return ["setValue(&%s, %s, %s, %s);" % (self.member, source, q(first), q(second))]

    def null_changes(self):
        """Whether reading JSON null changes the field: a key the object lacks reads as null.
        Null leaves nested records, lists and maps alone (the helpers and keepClass take only
        objects and arrays); plain values, texts and dates return to empty, and a hand-written
        field's hook decides."""
        return self.kind in ("plain", "string", "pointed", "handWritten")

    def write(self):
        m, key = self.member, q(self.key)
        kind = self.kind
        if kind == "handWritten":
            return "write%s(jsonOut);" % cap(m)
        if kind == "plain":
            value = "static_cast<double>(%s)" % m if self.type == "float" else m
            return "jsonOut.insert(%s, QJsonValue(%s));" % (key, value)
        if kind in ("string", "pointed"):
            return "toJsonValue(%s, %s, jsonOut, %s);" % (key, m, q(self.type))
        if kind == "record":
            return "toJsonValue(%s, static_cast<OXObject *>(%s), jsonOut, %s);" % (key, m, q(self.type))
        if kind == "list":
            return "toJsonArray(reinterpret_cast<QList<void *> *>(%s), jsonOut, %s, %s);" % (m, key, q(self.element))
        return "toJsonMap(reinterpret_cast<QMap<QString, void *> *>(%s), jsonOut, %s, %s);" % (m, key, q(self.element))

    def cleanup(self):
        m = self.member
        kind = self.kind
        if kind == "plain":
            return None
        if kind == "handWritten":
            return "cleanup%s();" % cap(m)
        if kind in ("list", "map") and self.element not in PLAIN:
            return "deleteOwned(%s);" % m
        return "delete %s;" % m

    def getter_type(self):
        if self.kind == "plain":
            return self.type
        return self.storage()

    def header_types(self):
        """Qt headers the declaration needs."""
        names = {self.type, self.element} if self.kind != "handWritten" else {"QMap", "QList"}
        return {n for n in names if n in ("QDateTime", "QDate", "QByteArray", "QList", "QMap")}


# ---- a record ----------------------------------------------------------------------------

class Record:
    def __init__(self, spec, tables):
        unknown = set(spec) - RECORD_KEYS
        if unknown:
            raise TableError("%s: unknown record flags %s" % (spec.get("class"), sorted(unknown)))
        self.spec = spec
        self.name = spec["class"]
        self.base = spec.get("base", "OXObject")
        # departure: fieldsOnly -- an entry that only lends its fields to others' include: no
        # class, so no factory name.
        self.fields_only = bool(spec.get("fieldsOnly"))
        self.in_factory = spec.get("factory", True) and not self.fields_only
        self.text_constructor = bool(spec.get("textConstructor"))
        self.all_fields = spec.get("allFields")
        self.extra_into = spec.get("extraKeysInto")
        self.wrap = spec.get("asJsonWrap")
        self.enums = spec.get("enums", [])
        self.fields = [Field(f, self.name) for f in self.expand_fields(spec, tables, [])]

    def expand_fields(self, spec, tables, seen):
        fields = []
        # departure: report -- a report page: the paging cursor, then the rows.
        report = spec.get("report")
        if report:
            fields.append({"key": "cursor", "type": report.get("cursor", "OXCursor")})
            fields.append({"key": "results", "type": "QList", "element": report["row"]})
        for f in spec.get("fields", []):
            if "include" in f:
                # departure: include -- the fields of another table entry, repeated in its order.
                name = f["include"]
                if name in seen or name not in tables:
                    raise TableError("%s: cannot include %r" % (spec["class"], name))
                fields.extend(self.included_slice(f, self.expand_fields(tables[name], tables, seen + [name])))
            elif "before" in f or "from" in f:
                raise TableError("%s.%s: before and from go with include" % (spec["class"], f.get("key")))
            else:
                fields.append(f)
        return fields

    def included_slice(self, include, fields):
        """departure: include with before / from -- only the included fields before the named
        key, or from it on, so a record's own keys can stand between them."""
        keys = [f.get("key") for f in fields]
        start, end = 0, len(fields)
        for flag in ("before", "from"):
            if flag not in include:
                continue
            if include[flag] not in keys:
                raise TableError("%s: %s %r is no key of %s" % (self.name, flag, include[flag], include["include"]))
            if flag == "before":
                end = keys.index(include[flag])
            else:
                start = keys.index(include[flag])
        return fields[start:end]


class Model:
    def __init__(self, table_specs):
        self.specs = {}
        for spec in table_specs:
            if spec["class"] in self.specs:
                raise TableError("%s is described twice" % spec["class"])
            self.specs[spec["class"]] = spec
        self.records = {name: Record(spec, self.specs) for name, spec in self.specs.items()}
        self.validate()

    def chain(self, record):
        """The record's bases, nearest first, without OXObject."""
        bases = []
        base = record.base
        while base != "OXObject":
            bases.append(self.records[base])
            base = self.records[base].base
        return bases

    def find_field(self, record, key):
        for r in [record] + self.chain(record):
            for f in r.fields:
                if f.key == key:
                    return f
        return None

    def validate(self):
        for r in self.records.values():
            if r.base != "OXObject" and (r.base not in self.records or self.records[r.base].fields_only):
                raise TableError("%s: unknown base %s" % (r.name, r.base))
            keys = [f.key for f in r.fields] + [f.key for b in self.chain(r) for f in b.fields]
            if len(keys) != len(set(keys)):
                raise TableError("%s: a key is described twice" % r.name)
            for f in r.fields:
                f.kind  # raises on an unknown type
                for cls in (f.type, f.element):
                    if cls.startswith("OX") and cls != "OXObject" and (cls not in self.records
                                                                       or self.records[cls].fields_only):
                        raise TableError("%s.%s: no record class %s" % (r.name, f.key, cls))
                if f.kind in ("list", "map") and f.element not in ELEMENTS and not f.element.startswith("OX"):
                    raise TableError("%s.%s: unknown element type %r" % (r.name, f.key, f.element))
                # The helpers append the factory's records to such a list as its element class.
                if f.kind == "list" and f.element_is_record() and f.element != "OXObject" \
                        and not self.records[f.element].in_factory:
                    raise TableError("%s.%s: list elements need a factory class" % (r.name, f.key))
                if f.keep_class and not self.records[f.type].in_factory:
                    raise TableError("%s.%s: keepClass needs a factory class" % (r.name, f.key))
                if f.setter and isinstance(f.setter, dict) and "enum" in f.setter:
                    if f.setter["enum"] not in {e["name"] for e in r.enums}:
                        raise TableError("%s.%s: unknown enum" % (r.name, f.key))
            if r.extra_into:
                target = self.find_field(r, r.extra_into)
                if target is None or target.kind != "map" or r.all_fields is None:
                    raise TableError("%s: extraKeysInto needs a map field and allFields" % r.name)
            if r.all_fields is not None:
                missing = set(keys) - set(r.all_fields)
                if missing:
                    raise TableError("%s: allFields lacks %s" % (r.name, sorted(missing)))

    def factory_names(self):
        return sorted(n for n, r in self.records.items() if r.in_factory)


# ---- emitting ----------------------------------------------------------------------------

COLUMNS = 110


def split_arguments(text):
    """The top-level comma-separated parts of `text`."""
    parts, depth, start, quoted = [], 0, 0, False
    for i, c in enumerate(text):
        if c == '"' and text[i - 1] != "\\":
            quoted = not quoted
        elif quoted:
            continue
        elif c in "(<{[":
            depth += 1
        elif c in ")>}]":
            depth -= 1
        elif c == "," and depth == 0:
            parts.append(text[start:i].strip())
            start = i + 1
    parts.append(text[start:].strip())
    return parts


def wrap(line):
    """A call longer than the project's column limit, broken after commas and aligned to its
    opening parenthesis, the way clang-format lays it out."""
    if len(line) <= COLUMNS or not line.rstrip().endswith(");"):
        return [line]
    open_at = line.index("(")
    if line.lstrip().startswith(("if ", "return ")):
        return [line]
    head, args = line[:open_at + 1], line[open_at + 1:line.rstrip().rindex(")")]
    pad = " " * (open_at + 1)
    lines, current = [], head
    for i, arg in enumerate(split_arguments(args)):
        piece = arg + (", " if i < len(split_arguments(args)) - 1 else ");")
        if len(current) + len(piece.rstrip()) > COLUMNS and current.strip() != head.strip():
            lines.append(current.rstrip())
            current = pad
        current += piece
    lines.append(current.rstrip())
    return lines


def finish(lines):
    return "\n".join(wrapped for line in lines for wrapped in wrap(line))


def indent(lines, depth=1):
    pad = "    " * depth
    return [pad + line if line else "" for line in lines]


def guarded(test, statement):
    if test is None:
        return [statement]
    return ["if (%s) {" % test, "    " + statement, "}"]


def nested_records(r):
    """The record's own fields that hold a nested record."""
    return [f for f in r.fields if f.kind == "record"]


def emit_header(model, r):
    base_header = '"OXHelpers.h"' if r.base == "OXObject" else '"%s.h"' % r.base
    qt = {"QJsonObject", "QString"}
    related = set()
    for f in r.fields:
        qt |= f.header_types()
        if f.getter and f.kind == "list" and f.element_is_record():
            related.add(f.element)
        if f.keep_class:
            related.add(f.type)
    if r.all_fields is not None:
        qt.add("QStringList")
    declared = sorted({f.element for f in r.fields if f.kind == "list" and f.element_is_record()
                       and f.element != "OXObject"} - related)

    out = ["// Generated by tools/recordgen/recordgen.py from the record tables; do not edit.",
           "#pragma once", ""]
    out += ["#include %s" % h for h in sorted([base_header] + ['"%s.h"' % n for n in related])]
    out += [""] + ["#include <%s>" % n for n in sorted(qt)] + ["", "namespace Oxvel {", ""]
    if declared:
        out += ["class %s;" % n for n in declared] + [""]

    # departure: enums -- an enumeration declared with the record. A fixed underlying type
    # keeps every int value a valid value of the enumeration.
    for e in r.enums:
        values = ["    %s = %d," % (v, i) for i, v in enumerate(e["values"])]
        values[-1] = values[-1].rstrip(",")
        out += ["enum %s : int" % e["name"], "{"] + values + ["};", ""]

    out += ["class %s : public %s" % (r.name, r.base), "{", "public:", "    %s();" % r.name]
    # A reader's record: its nested records come from reading, fromJsonObject makes the rest.
    out.append("    explicit %s(OXForReading tag);" % r.name)
    if r.text_constructor:
        # departure: textConstructor -- default construction, then fromJson(json).
        out.append("    explicit %s(QString json);" % r.name)
    out += ["    ~%s() override;" % r.name, ""]
    out.append("    QJsonObject asJsonObject() const override;")
    if r.base == "OXObject":
        out.append("    %s *fromJson(QString jsonString) override;" % r.name)
    out.append("    void fromJsonObject(QJsonObject json) override;")
    if r.base == "OXObject":
        out.append("    QString asJson() const override;")
    out.append("    bool isSet() const override;")

    accessors = []
    for f in r.fields:
        if f.getter:
            accessors.append("%s() const;" % decl(f.getter_type(), f.getter))
        if f.setter:
            accessors.append(setter_declaration(f))
    if accessors:
        out += [""] + indent(accessors)
    if r.all_fields is not None:
        # departure: allFields -- the keys the record models, to tell the extra keys.
        out += ["", "    static const QStringList allFields;"]

    members = [f for f in r.fields if not f.declare_last] + [f for f in r.fields if f.declare_last]
    out += ["", "protected:"]
    # departure: declareLast -- members declared after the others; reading and writing keep
    # the table's order.
    for f in members:
        out += ["    %s;" % decl(f.storage(), f.member), "    bool %s;" % f.flag]
    out += ["", "    // Reading walks the object's members once: each key goes to the field of this class or a",
            "    // base that has it (false when none has), then the fields whose key was missing read",
            "    // null and every class from the base on finishes. `readSeen` has a flag per field of the",
            "    // chain, the base's first.",
            "    bool readMember(const QString &jsonKey, const QJsonValue &jsonValue, bool *readSeen);",
            "    void readRemaining(const QJsonObject &json, const bool *readSeen, const QJsonObject *readExtra);"]
    out += ["", "private:", "    void init();", "    void cleanup();"]
    if nested_records(r):
        out.append("    void nestedDefaults();")
    hooks = [f for f in r.fields if f.kind == "handWritten"]
    if hooks:
        # departure: handWritten -- the record's own code for this field, in a hand-written
        # source file of src/model/.
        for f in hooks:
            c = cap(f.member)
            out += ["    void init%s();" % c, "    void read%s(const QJsonValue &value);" % c,
                    "    void write%s(QJsonObject &jsonOut) const;" % c, "    bool has%s() const;" % c,
                    "    void cleanup%s();" % c]
    out += ["};", "", "} // namespace Oxvel", ""]
    return finish(out)


def setter_declaration(f):
    s = f.setter
    name = s if isinstance(s, str) else s["name"]
    if isinstance(s, dict) and "enum" in s:
        return "void %s(%s value);" % (name, s["enum"])
    return "void %s(%s);" % (name, decl(f.getter_type(), "value"))


def setter_definition(r, f):
    s = f.setter
    name = s if isinstance(s, str) else s["name"]
    m = f.member
    if isinstance(s, dict) and "enum" in s:
        # departure: setter with enum -- each enumerator writes its own name as the text;
        # any other value empties the text and clears the set flag.
        enum = next(e for e in r.enums if e["name"] == s["enum"])
        body = ["switch (value) {"]
        for v in enum["values"]:
            body += ["case %s:" % v, "    *%s = %s;" % (m, q(v)), "    %s = true;" % f.flag, "    return;"]
        body += ["}", "%s->clear();" % m, "%s = false;" % f.flag]
        return ["void %s::%s(%s value)" % (r.name, name, s["enum"]), "{"] + indent(body) + ["}"]
    # departure: setter -- stores the value (taking ownership of a pointer) and sets the flag.
    body = []
    if f.kind != "plain":
        body += ["if (value == %s) {" % m, "    %s = true;" % f.flag, "    return;", "}",
                 "delete %s;" % m]
    if f.kind in ("string", "list", "map", "record"):
        # Texts, containers and nested records stay non-null, also after a null argument.
        empty = "new QString()" if f.kind == "string" else f.initial()
        body.append("%s = value != nullptr ? value : %s;" % (m, empty))
    else:
        body.append("%s = value;" % m)
    body.append("%s = true;" % f.flag)
    return ["void %s::%s(%s)" % (r.name, name, decl(f.getter_type(), "value")), "{"] + indent(body) + ["}"]


def null_reading_fields(model, r):
    """The fields of the record's chain that read null when their key is missing, with their
    place in the reader's flags: the furthest base's first."""
    fields = [f for b in reversed(model.chain(r)) for f in b.fields] + r.fields
    changing = [f for f in fields if f.null_changes()]
    return {id(f): i for i, f in enumerate(changing)}, len(changing)


def key_test(key):
    """A test of `jsonKey` against the key, without making a QString for Latin-1 keys."""
    if all(ord(c) < 128 for c in key):
        return 'jsonKey == QLatin1String("%s")' % key.replace("\\", "\\\\").replace('"', '\\"')
    return "jsonKey == %s" % q(key)


def emit_reading(model, r):
    """fromJsonObject, readMember and readRemaining: one walk over the object's members, each
    key dispatched on its length and then compared, instead of a lookup per field. The result
    is the one of reading every field's key in turn (a missing key reads as null)."""
    places, count = null_reading_fields(model, r)
    has_base = r.base != "OXObject"
    target = model.find_field(r, r.extra_into) if r.extra_into else None
    out = []

    # fromJsonObject: the walk.
    walk = []
    if r.fields or any(b.fields for b in model.chain(r)):
        walk.append("bool readSeen[%d] = {};" % max(count, 1))
        loop = ["for (auto jsonMember = json.constBegin(); jsonMember != json.constEnd(); ++jsonMember) {"]
        if target is not None:
            # departure: extraKeysInto -- the keys outside allFields, gathered on the same walk.
            walk.append("QJsonObject readExtra;")
            loop += ["    const QString jsonKey = jsonMember.key();",
                     "    const QJsonValue jsonValue = jsonMember.value();",
                     "    if (!readMember(jsonKey, jsonValue, readSeen) && !readKnown().contains(jsonKey)) {",
                     "        readExtra.insert(jsonKey, jsonValue);", "    }"]
        else:
            loop.append("    readMember(jsonMember.key(), jsonMember.value(), readSeen);")
        walk += loop + ["}", "readRemaining(json, readSeen, %s);" % ("&readExtra" if target is not None else "nullptr")]
    param = "QJsonObject json" if walk else "QJsonObject"
    out += ["void %s::fromJsonObject(%s)" % (r.name, param), "{"] + indent(walk) + ["}", ""]

    # readMember: the record's own keys by length, then the base's.
    by_length = {}
    for f in r.fields:
        by_length.setdefault(len(f.key.encode("utf-16-le")) // 2, []).append(f)
    body = []
    if by_length:
        body.append("switch (jsonKey.size()) {")
        for length in sorted(by_length):
            body.append("case %d:" % length)
            for f in by_length[length]:
                hit = []
                if id(f) in places:
                    hit.append("readSeen[%d] = true;" % places[id(f)])
                hit += f.read("jsonValue") + ["return true;"]
                body += indent(["if (%s) {" % key_test(f.key)] + indent(hit) + ["}"])
            body.append("    break;")
        body += ["default:", "    break;", "}"]
    if has_base:
        body.append("return %s::readMember(jsonKey, jsonValue, readSeen);" % r.base)
    else:
        body.append("return false;")
    uses = has_base or bool(by_length)
    uses_seen = has_base or any(id(f) in places for f in r.fields)
    params = "const QString &%s, const QJsonValue &%s, bool *%s" % (
        "jsonKey" if uses else "", "jsonValue" if uses else "", "readSeen" if uses_seen else "")
    out += ["bool %s::readMember(%s)" % (r.name, params), "{"] + indent(body) + ["}", ""]

    # readRemaining: the base's, the own fields whose key was missing, the extra keys, the
    # nested records' defaults.
    rest = []
    if has_base:
        # departure: base -- the base record's fields first.
        rest.append("%s::readRemaining(json, readSeen, nullptr);" % r.base)
    for f in r.fields:
        if id(f) in places:
            rest += ["if (!readSeen[%d]) {" % places[id(f)]] + indent(f.read("QJsonValue(QJsonValue::Null)")) + ["}"]
    if target is not None:
        # departure: extraKeysInto -- every top-level key outside allFields, when there is
        # one, replaces the whole free-form map; a base's reading gathers them itself.
        rest += ["const QJsonObject extra = readExtra != nullptr ? *readExtra : extraKeys(json, readKnown());",
                 "if (!extra.isEmpty()) {",
                 "    setValue(&%s, extra, %s, %s);" % (target.member, q("QMap"), q(target.element)), "}"]
    if nested_records(r):
        rest.append("nestedDefaults();")
    uses_json = has_base or target is not None
    uses_seen = has_base or any(id(f) in places for f in r.fields)
    params = "const QJsonObject &%s, const bool *%s, const QJsonObject *%s" % (
        "json" if uses_json else "", "readSeen" if uses_seen else "", "readExtra" if target is not None else "")
    out += ["void %s::readRemaining(%s)" % (r.name, params), "{"] + indent(rest) + ["}", ""]
    return out


def emit_source(model, r):
    includes = {"OXModelFactory.h"}
    for f in r.fields:
        if f.kind == "record":
            includes.add(f.type + ".h")
        if f.kind in ("list", "map") and f.element_is_record() and f.element != "OXObject":
            includes.add(f.element + ".h")
    out = ["// Generated by tools/recordgen/recordgen.py from the record tables; do not edit.",
           '#include "%s.h"' % r.name, ""]
    out += ['#include "%s"' % i for i in sorted(includes)]
    out += ["", "#include <QJsonValue>"] + (["#include <QSet>"] if r.extra_into else [])
    out += ["", "namespace Oxvel {", ""]

    if r.all_fields is not None:
        out += ["const QStringList %s::allFields = {" % r.name]
        out += indent(["%s," % q(k) for k in r.all_fields]) + ["};", ""]
    if r.extra_into:
        out += ["namespace {", "", "const QSet<QString> &readKnown()", "{",
                "    static const QSet<QString> known(%s::allFields.cbegin(), %s::allFields.cend());" % (r.name, r.name),
                "    return known;", "}", "", "} // namespace", ""]

    base_init = "" if r.base == "OXObject" else "\n    : %s()" % r.base
    defaults = ["    nestedDefaults();"] if nested_records(r) else []
    out += ["%s::%s()%s" % (r.name, r.name, base_init), "{", "    init();"] + defaults + ["}", ""]
    # Made only right before fromJsonObject, which gives every nested record its default
    # unless reading has put one there: none is made to be replaced at once.
    out += ["%s::%s(OXForReading tag)" % (r.name, r.name), "    : %s(tag)" % r.base, "{", "    init();", "}", ""]
    if r.text_constructor:
        out += ["%s::%s(QString json)" % (r.name, r.name), "    : %s(OXForReading())" % r.name, "{",
                "    fromJson(json);", "}", ""]
    out += ["%s::~%s()" % (r.name, r.name), "{", "    cleanup();", "}", ""]

    init = []
    for f in r.fields:
        value = "nullptr" if f.kind == "record" else f.initial()
        init.append("init%s();" % cap(f.member) if value is None else "%s = %s;" % (f.member, value))
        init.append("%s = false;" % f.flag)
    out += ["void %s::init()" % r.name, "{"] + indent(init) + ["}", ""]
    if nested_records(r):
        made = []
        for f in nested_records(r):
            made += ["if (%s == nullptr) {" % f.member, "    %s = %s;" % (f.member, f.initial()), "}"]
        out += ["void %s::nestedDefaults()" % r.name, "{"] + indent(made) + ["}", ""]

    cleanup = [c for c in (f.cleanup() for f in r.fields) if c]
    out += ["void %s::cleanup()" % r.name, "{"] + indent(cleanup) + ["}", ""]

    if r.base == "OXObject":
        out += ["%s *%s::fromJson(QString jsonString)" % (r.name, r.name), "{",
                "    fromJsonObject(parseJsonObject(jsonString));", "    return this;", "}", ""]

    out += emit_reading(model, r)

    write = []
    if r.base != "OXObject":
        # departure: base -- the base record's keys first.
        write.append("QJsonObject jsonOut = %s::asJsonObject();" % r.base)
    else:
        write.append("QJsonObject jsonOut;")
    for f in r.fields:
        write += guarded(f.test(f.write_test), f.write())
    write.append("return jsonOut;")
    out += ["QJsonObject %s::asJsonObject() const" % r.name, "{"] + indent(write) + ["}", ""]

    if r.base == "OXObject":
        out += ["QString %s::asJson() const" % r.name, "{"]
        if r.wrap:
            # departure: asJsonWrap -- the object's indented text inside {"<key>": ...}.
            out.append('    return QStringLiteral("{\\"%s\\": ") + indentedJson(asJsonObject()) + '
                       'QStringLiteral("}");' % r.wrap)
        else:
            out.append("    return indentedJson(asJsonObject());")
        out += ["}", ""]

    tests = []
    if r.base != "OXObject":
        tests.append("%s::isSet()" % r.base)
    for f in r.fields:
        # departure: isSet false -- the field does not count.
        if f.isset_test is False:
            continue
        t = f.test(f.isset_test)
        tests.append("true" if t is None else "(%s)" % t)
    body, current = [], "    return "
    for i, t in enumerate(tests or ["false"]):
        piece = t + (" ||" if i < len(tests) - 1 else ";")
        if len(current) + len(piece) > COLUMNS and current.strip() != "return":
            body.append(current.rstrip())
            current = "           "
        current += piece + " "
    body.append(current.rstrip())
    out += ["bool %s::isSet() const" % r.name, "{"] + body + ["}", ""]

    for f in r.fields:
        if f.getter:
            out += ["%s() const" % decl(f.getter_type(), "%s::%s" % (r.name, f.getter)), "{",
                    "    return %s;" % f.member, "}", ""]
        if f.setter:
            out += setter_definition(r, f) + [""]

    out += ["} // namespace Oxvel", ""]
    return finish(out)


def emit_types(model):
    names = model.factory_names()
    out = ["// Generated by tools/recordgen/recordgen.py from the record tables; do not edit.",
           "// The records the model factory knows, by their class names.", "#pragma once", ""]
    out += ['#include "%s.h"' % n for n in names]
    out += ["", "#define OXVEL_FOR_EACH_FACTORY_RECORD(X) \\"]
    out += ["    X(%s) \\" % n for n in names[:-1]] + ["    X(%s)" % names[-1]] if names else []
    out.append("")
    return "\n".join(out)


def load(paths):
    specs = []
    for path in paths:
        with open(path, encoding="utf-8") as fh:
            specs.extend(json.load(fh)["records"])
    return specs


def generate(tables, references=()):
    """{file name: text} for the records of `tables`; `references` only resolve names."""
    emitted = load(tables)
    model = Model(emitted + load(references))
    files = {"OXRecordTypes.h": emit_types(model)} if not references else {}
    for spec in emitted:
        r = model.records[spec["class"]]
        if r.fields_only:
            continue
        files[r.name + ".h"] = emit_header(model, r)
        files[r.name + ".cpp"] = emit_source(model, r)
    return files


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--reference", action="append", default=[])
    parser.add_argument("tables", nargs="+")
    args = parser.parse_args(argv)
    try:
        files = generate(args.tables, args.reference)
    except (TableError, KeyError) as err:
        print("recordgen: %s" % err, file=sys.stderr)
        return 1

    paths = {name: os.path.join(args.out, name) for name in sorted(files)}
    if args.list:
        print(";".join(p.replace("\\", "/") for p in paths.values()))
        return 0
    os.makedirs(args.out, exist_ok=True)
    for name, path in paths.items():
        with open(path, "w", encoding="utf-8") as fh:
            fh.write(files[name])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
