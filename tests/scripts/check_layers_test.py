#!/usr/bin/env python3
"""The include check allows what a target links and refuses the rest."""
import subprocess
import sys

ROOT = sys.argv[1]

# source, header, whether the build links the header's target into the source's
CASES = [
    ("configurator/U_MainConfig.cpp", "service/U_RunImport.h", False),
    ("david/DvExtract.cpp", "config/config.h", False),
    ("elo/ix.cpp", "config/config.h", False),
    ("common/U_Log.cpp", "journal/ImportJournal.h", False),
    ("reports/PassStatus.cpp", "service/U_RunImport.h", False),
    ("configurator/U_MainConfig.cpp", "reports/PassStatus.h", True),
    ("configurator/U_MainConfig.cpp", "config/config.h", True),
    ("service/U_RunImport.cpp", "journal/ImportJournal.h", True),
    ("service/U_RunImport.h", "elo/U_ELO.h", True),
    ("david/store/DvStore.cpp", "david/U_DvApiWrapper.h", True),
]

args = [part for source, header, _ in CASES for part in (source, header)]
result = subprocess.run([f"{ROOT}/scripts/check-layers", "--may", *args],
                        capture_output=True, text=True, check=False)
lines = result.stdout.splitlines()
wrong = [line for line, (_, _, allowed) in zip(lines, CASES)
         if line.endswith(": may include") != allowed]
if len(lines) != len(CASES) or wrong:
    print(result.stdout + result.stderr)
    print("wrong verdicts:\n" + "\n".join(wrong))
    sys.exit(1)
