#!/bin/sh
# My Tool as published: the package replaces the installed one.
echo "My Tool 1.1"
