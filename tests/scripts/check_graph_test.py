#!/usr/bin/env python3
"""scripts/check-graph fails on the faults it names: links planted into a configure of the real
tree, and each rule's fault in a small graph."""
import collections
import importlib.machinery
import importlib.util
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(ROOT, "scripts", "check-graph")

loader = importlib.machinery.SourceFileLoader("check_graph", SCRIPT)
spec = importlib.util.spec_from_loader("check_graph", loader)
check_graph = importlib.util.module_from_spec(spec)
loader.exec_module(check_graph)


class PlantedLinks(unittest.TestCase):
    def test_forbidden_links_fail_the_check(self):
        plants = ["engine_core>shell_env", "shell_assets>tools_shell_pack", "shell_ui>app_shell",
                  "tools_shell_pack>app_shell"]
        r = subprocess.run([sys.executable, SCRIPT,
                            "--cmake-arg=-DCMAKE_PROJECT_INCLUDE=" + os.path.join(HERE, "PlantLinks.cmake"),
                            "--cmake-arg=-DPLANT_LINKS=" + ";".join(plants)],
                           capture_output=True, text=True, timeout=110)
        out = r.stdout + r.stderr
        self.assertEqual(r.returncode, 1, out)
        for line in [
            "check-graph: engine_core links shell_env: the engine knows nothing of the shell",
            "check-graph: shell_assets links tools_shell_pack: the shell uses neither the tools",
            "check-graph: shell_ui links app_shell: the shell uses neither the tools",
            "check-graph: tools_shell_pack links app_shell: the tools use no part of the application",
            "check-graph: cycle: engine_core -> shell_env -> engine_core",
        ]:
            self.assertIn(line, out)


def small_tree():
    """Two libraries, the shell's on the engine's, each including what it links."""
    graph = collections.defaultdict(set, {"shell_env": {"engine_core"}})
    owners = {"engine/core/Log.cpp": {"engine_core"}, "shell/env/Settings.cpp": {"shell_env"}}
    files = {"engine/core/Log.cpp": ["engine/core/Log.h"], "engine/core/Log.h": [],
             "shell/env/Settings.cpp": ["shell/env/Settings.h", "engine/core/Log.h"],
             "shell/env/Settings.h": []}
    return graph, {"engine_core", "shell_env"}, owners, files


class Rules(unittest.TestCase):
    def test_the_small_tree_passes(self):
        problems, ours = check_graph.problems_of(*small_tree())
        self.assertEqual(problems, [])
        self.assertEqual(ours, {"engine_core", "shell_env"})

    def test_each_fault_is_named(self):
        def engine_links_shell(g, libs, owners, files):
            g["engine_core"].add("shell_env")
            files["engine/core/Log.cpp"].append("shell/env/Settings.h")

        def shell_includes_a_tool(g, libs, owners, files):
            files["shell/env/Settings.cpp"].append("tools/gameserver/GameServer.h")

        def second_library_in_a_folder(g, libs, owners, files):
            libs.add("shell_env_extra")
            owners["shell/env/Extra.cpp"] = {"shell_env_extra"}

        def misnamed(g, libs, owners, files):
            libs.add("shell_settings")
            libs.discard("shell_env")
            owners["shell/env/Settings.cpp"] = {"shell_settings"}
            g["shell_settings"] = g.pop("shell_env")

        def two_folders(g, libs, owners, files):
            owners["shell/net/Codec.cpp"] = {"shell_env"}

        def compiled_twice(g, libs, owners, files):
            owners["engine/core/Log.cpp"] = {"engine_core", "engine_core_test"}

        def includes_without_link(g, libs, owners, files):
            g["shell_env"].clear()

        def links_without_include(g, libs, owners, files):
            files["shell/env/Settings.cpp"].remove("engine/core/Log.h")

        cases = [
            (engine_links_shell, "engine_core links shell_env: the engine knows nothing"),
            (engine_links_shell, "cycle: engine_core -> shell_env -> engine_core"),
            (shell_includes_a_tool,
             "shell/env/Settings.cpp includes tools/gameserver/GameServer.h: the shell uses"),
            (second_library_in_a_folder, "shell/env holds 2 libraries: shell_env, shell_env_extra"),
            (second_library_in_a_folder, "shell_env_extra is in shell/env: a folder's library is named shell_env"),
            (misnamed, "shell_settings is in shell/env: a folder's library is named shell_env"),
            (two_folders, "shell_env compiles sources of 2 folders: shell/env, shell/net"),
            (compiled_twice, "engine/core/Log.cpp is compiled by 2 targets"),
            (includes_without_link,
             "shell_env includes engine/core/Log.h (shell/env/Settings.cpp) but does not link engine_core"),
            (links_without_include, "shell_env links engine_core but includes none of its headers"),
        ]
        for plant, expected in cases:
            with self.subTest(plant.__name__, expected=expected):
                tree = small_tree()
                plant(*tree)
                problems, _ = check_graph.problems_of(*tree)
                self.assertTrue(any(expected in p for p in problems), problems)


if __name__ == "__main__":
    unittest.main(verbosity=2)
