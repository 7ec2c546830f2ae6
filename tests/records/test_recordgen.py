#!/usr/bin/env python3
"""The record generator's checks of the tables: every mistake a table can make stops the build."""

import copy
import json
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools", "recordgen"))

import recordgen  # noqa: E402

with open(os.path.join(ROOT, "src", "model", "main-flow.json"), encoding="utf-8") as fh:
    MAIN = json.load(fh)["records"]


def with_record(spec):
    return copy.deepcopy(MAIN) + [spec]


class TableChecks(unittest.TestCase):
    def assertRejected(self, specs, fragment):
        with self.assertRaises(recordgen.TableError) as caught:
            recordgen.Model(specs)
        self.assertIn(fragment, str(caught.exception))

    def test_main_flow_generates_with_its_factory_names(self):
        model = recordgen.Model(copy.deepcopy(MAIN))
        self.assertEqual(len(model.factory_names()), 20)
        self.assertNotIn("OXTerminalSessionRequest", model.factory_names())
        types = recordgen.emit_types(model)
        self.assertIn("X(OXDevice)", types)

    def test_unknown_flags(self):
        self.assertRejected(with_record({"class": "OXA", "fields": [{"key": "a", "type": "QString", "writ": "x"}]}),
                            "unknown field flags")
        self.assertRejected(with_record({"class": "OXA", "base2": "OXObject", "fields": []}), "unknown record flags")
        self.assertRejected(with_record({"class": "OXA", "fields": [{"key": "a", "type": "qint32", "write": "often"}]}),
                            "unknown test")

    def test_unknown_types_and_classes(self):
        self.assertRejected(with_record({"class": "OXA", "fields": [{"key": "a", "type": "QUrl"}]}), "unknown type")
        self.assertRejected(with_record({"class": "OXA", "fields": [{"key": "a", "type": "OXCursor"}]}),
                            "no record class OXCursor")
        self.assertRejected(with_record({"class": "OXA", "fields": [{"key": "a", "type": "QList",
                                                                     "element": "QUrl"}]}), "unknown element")

    def test_list_elements_come_from_the_factory(self):
        self.assertRejected(with_record({"class": "OXA", "fields": [
            {"key": "a", "type": "QList", "element": "OXTerminalSessionRequest"}]}), "factory class")

    def test_keys_and_all_fields(self):
        self.assertRejected(with_record({"class": "OXA", "fields": [{"key": "a", "type": "QString"},
                                                                     {"key": "a", "type": "qint32"}]}),
                            "described twice")
        self.assertRejected(with_record({"class": "OXA", "base": "OXNodeWithDetailedReferences",
                                         "fields": [{"key": "id", "type": "qint32"}]}), "described twice")
        device = next(r for r in MAIN if r["class"] == "OXDevice")
        broken = copy.deepcopy(MAIN)
        next(r for r in broken if r["class"] == "OXDevice")["allFields"] = device["allFields"][:-1]
        self.assertRejected(broken, "allFields lacks")

    def test_all_tables_generate_together(self):
        tables = sorted(os.path.join(ROOT, "src", "model", n) for n in os.listdir(os.path.join(ROOT, "src", "model"))
                        if n.endswith(".json"))
        files = recordgen.generate(tables)
        self.assertIn("X(OXCursor)", files["OXRecordTypes.h"])
        self.assertIn("OXDeviceOSPatch.cpp", files)

    def test_include_slices(self):
        base = {"class": "OXA", "fields": [{"key": "a", "type": "QString"}, {"key": "b", "type": "qint32"},
                                           {"key": "c", "type": "QString"}]}
        row = {"class": "OXB", "fields": [{"include": "OXA", "before": "c"}, {"key": "d", "type": "qint32"},
                                          {"include": "OXA", "from": "c"}]}
        model = recordgen.Model(copy.deepcopy(MAIN) + [base, row])
        self.assertEqual([f.key for f in model.records["OXB"].fields], ["a", "b", "d", "c"])
        both = {"class": "OXB", "fields": [{"include": "OXA", "from": "b", "before": "c"}]}
        self.assertEqual([f.key for f in recordgen.Model(copy.deepcopy(MAIN) + [base, both]).records["OXB"].fields],
                         ["b"])
        self.assertRejected(copy.deepcopy(MAIN) + [base, {"class": "OXB", "fields": [
            {"include": "OXA", "before": "z"}]}], "no key of OXA")
        self.assertRejected(copy.deepcopy(MAIN) + [base, {"class": "OXB", "fields": [
            {"key": "x", "type": "QString", "before": "a"}]}], "go with include")

    def test_fields_only_entries_lend_their_fields(self):
        keys = {"class": "OXKeys", "fieldsOnly": True, "fields": [{"key": "a", "type": "QString"}]}
        user = {"class": "OXB", "fields": [{"include": "OXKeys"}, {"key": "b", "type": "qint32"}]}
        model = recordgen.Model(copy.deepcopy(MAIN) + [keys, user])
        self.assertEqual([f.key for f in model.records["OXB"].fields], ["a", "b"])
        self.assertNotIn("OXKeys", model.factory_names())
        self.assertIn("OXB", model.factory_names())
        for held in ({"key": "k", "type": "OXKeys"}, {"key": "k", "type": "QList", "element": "OXKeys"}):
            self.assertRejected(copy.deepcopy(MAIN) + [keys, {"class": "OXC", "fields": [held]}], "no record class")
        self.assertRejected(copy.deepcopy(MAIN) + [keys, {"class": "OXC", "base": "OXKeys", "fields": []}],
                            "unknown base")

    def test_member_names_avoid_keywords(self):
        model = recordgen.Model(with_record({"class": "OXA", "fields": [{"key": "delete", "type": "QString"},
                                                                          {"key": "init", "type": "bool"},
                                                                          {"key": "a-b", "type": "qint32"}]}))
        self.assertEqual([f.member for f in model.records["OXA"].fields], ["delete_", "init_", "a_b"])


if __name__ == "__main__":
    unittest.main()
