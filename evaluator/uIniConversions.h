#pragma once

// Connects the options file's typed reads to the evaluator's conversions
// (numbers with decimals, dates and times in machine form). The options file
// lives in the base library, which cannot include the evaluator.

// Called once at start, before the options file is read.
void InstallIniConversions();
