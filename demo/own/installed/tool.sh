#!/bin/sh
# My Tool as installed before the update.
echo "My Tool 1.0"
