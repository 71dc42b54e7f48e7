#pragma once

// The start routine of the built-in functions of the expression language.

// Registers the built-in groups in their order: arithmetic, logic, angles,
// statistics, physics, chess. The registry calls it once, on first use.
void RegisterBuiltinFunctions();
