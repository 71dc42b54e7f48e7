#pragma once

#include <string>

// The start routine of the built-in functions of the expression language.

// Registers the built-in groups in their order: arithmetic, logic, angles,
// statistics, physics, chess. The registry calls it once, on first use.
void RegisterBuiltinFunctions();

// The description of a built-in that is an article of the encyclopedia.
std::string ArticleLink(const std::string& Article);
