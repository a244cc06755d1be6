/*
 * Writes the JSON Lines text to a temporary file, runs a python3 script that validates it line by
 * line, and turns the script's exit status into one non-fatal test expectation.
 */
#include "support/output_schema.h"

#include <gtest/gtest.h>

#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace zarvel::testing {

void ExpectValidAgainstSchema(const std::string& jsonLines)
{
    ScopedTempDir folder;
    const auto file = folder.WriteFile("output.jsonl", jsonLines);
    // The script stops at the first error, printing its line number and message. An empty text has
    // no lines to check, so it passes once the schema itself is valid.
    const std::string script =
        "import json, sys, jsonschema\n"
        "schema = json.load(open(sys.argv[1], encoding='utf-8'))\n"
        "jsonschema.Draft202012Validator.check_schema(schema)\n"
        "validator = jsonschema.Draft202012Validator(schema)\n"
        "for number, line in enumerate(open(sys.argv[2], encoding='utf-8'), 1):\n"
        "    for error in validator.iter_errors(json.loads(line)):\n"
        "        print(number, error.message)\n"
        "        sys.exit(1)\n";
    const ProgramResult check = RunProgram(
        {"python3", "-c", script, ZARVEL_SOURCE_DIR "/docs/zarvel-check-output.schema.json", file.string()},
        ProgramSetting{});
    EXPECT_EQ(check.exitStatus, 0) << check.output << check.errors;
}

}  // namespace zarvel::testing
