# The step of .ci/run that runs the tests whose paths differ for an ordinary user once more as one.
# Sourced by .ci/run, and by tests/ci/OrdinaryUserStepTest.sh, which runs it in a sandbox; it uses
# the caller's ordinary_user_tests and tests_matching.
#
# CI runs as root, where file modes stop nothing and mounts need no user namespace: the tests run
# as a user made for this run alone, with the test programs the sanitizer build made (readable to
# it; no second build) and a home and temporary folder of its own. It may write only what a test
# run writes into the build: the test log and the install test's manifest. Every end of the step,
# a kill included, takes back what it did: the user and its processes, its folder, the build files
# it gave the user and the folders on the way that it opened for passing. Two runs at once (two
# checkouts under one private folder) have a user each, and a folder both pass stays open until
# the last of them is done. The suite must leave its temporary folder as it found it.

# The folders opened for passing, one file a folder, named by a hash of its path and holding the
# process ids of the runs that pass it (a line each), changed under one lock. A run killed so hard
# that it could not take its share back leaves its id there; the next run that passes the folder
# drops it and closes the folder when it is done.
ci_passage=${RENOVO_CI_PASSAGE:-}
if [ -z "$ci_passage" ]; then
    if [ -d /run ] && [ -w /run ]; then ci_passage=/run/renovo-ci-passage; else ci_passage=/tmp/renovo-ci-passage; fi
fi
# The test program runner the user runs (a test of the step gives one of its own).
ci_ctest=${RENOVO_CI_CTEST:-ctest}

ci_user=
ci_place=
ci_owner=
ci_pid=
ci_run_pid=
ci_opened=()
ci_given=()

# A folder others may pass (for a user it would let through); fails on a passage folder that is
# not this user's alone, which another user could have laid out.
ci_passage_ready() {
    mkdir -m 700 "$ci_passage" 2>/dev/null || true
    if [ -L "$ci_passage" ] || [ "$(stat -c '%u %a' "$ci_passage")" != "$(id -u) 700" ]; then
        echo "$ci_passage is not a folder of $(id -un) alone: the folders opened for passing can not be noted." >&2
        return 1
    fi
}

ci_passage_file() {
    echo "$ci_passage/$(printf '%s' "$1" | sha256sum | cut -c1-40)"
}

# Opens Folder for passing when it is closed to others, or joins the runs that opened it; Folder
# is then closed again by the last of them.
ci_open_for_passing() {
    local folder=$1 file
    file=$(ci_passage_file "$folder")
    (
        flock 9
        if [ -f "$file" ]; then
            echo "$ci_pid" >>"$file"
        elif [ "$(($(stat -c '%#a' "$folder") & 1))" -eq 0 ]; then
            echo "$ci_pid" >"$file"
        else
            exit 0
        fi
        chmod o+x "$folder"
    ) 9>>"$ci_passage/lock"
    if [ -f "$file" ] && grep -qx "$ci_pid" "$file"; then ci_opened+=("$folder"); fi
}

ci_close_for_passing() {
    local folder=$1 file
    file=$(ci_passage_file "$folder")
    (
        flock 9
        [ -f "$file" ] || exit 0
        local pid others=()
        while read -r pid; do
            # This run's share, and those of runs that are gone.
            [ "$pid" = "$ci_pid" ] || ! kill -0 "$pid" 2>/dev/null || others+=("$pid")
        done <"$file"
        if ((${#others[@]} == 0)); then
            chmod o-x "$folder" 2>/dev/null || true
            rm -f "$file"
        else
            printf '%s\n' "${others[@]}" >"$file"
        fi
    ) 9>>"$ci_passage/lock"
}

# User names are unique to the run; a name taken (or the user files locked by another run's
# useradd) gives another try.
ci_make_user() {
    local name
    for _ in $(seq 1 50); do
        name=renovo-ci-$(od -An -N4 -tx4 /dev/urandom | tr -d ' ')
        if useradd --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$name" 2>/dev/null; then
            ci_user=$name
            return 0
        fi
        sleep 0.1
    done
    echo "No user could be made for the tests as an ordinary user." >&2
    return 1
}

# Takes back whatever the step did so far; safe to run again.
ci_step_end() {
    local f
    if [ -n "$ci_user" ]; then
        # The tests the user runs (a test's own children too) end with it.
        for _ in $(seq 1 100); do
            pgrep -u "$ci_user" >/dev/null || break
            pkill -KILL -u "$ci_user" 2>/dev/null || true
            sleep 0.1
        done
    fi
    if [ -n "$ci_run_pid" ]; then
        wait "$ci_run_pid" 2>/dev/null || true
        ci_run_pid=
    fi
    for f in "${ci_given[@]}"; do
        [ ! -e "$f" ] || chown -R "$ci_owner" "$f" 2>/dev/null || true
    done
    ci_given=()
    if [ -n "$ci_place" ]; then
        rm -rf "$ci_place" 2>/dev/null || true
        ci_place=
    fi
    local i
    for ((i = ${#ci_opened[@]} - 1; i >= 0; i--)); do ci_close_for_passing "${ci_opened[i]}"; done
    ci_opened=()
    if [ -n "$ci_user" ]; then
        # Another run's useradd or userdel may hold the user files for a moment.
        for _ in $(seq 1 50); do
            userdel "$ci_user" 2>/dev/null && break
            id -u "$ci_user" >/dev/null 2>&1 || break
            sleep 0.1
        done
        if id -u "$ci_user" >/dev/null 2>&1; then echo "The user $ci_user could not be removed." >&2; fi
        ci_user=
    fi
}

ci_step_stopped() {
    ci_step_end
    trap - EXIT INT TERM HUP
    exit "$1"
}

suite_as_ordinary_user() {
    local status=0 build=$PWD/build-asan
    ci_pid=$BASHPID
    ci_owner=$(stat -c %u "$build")
    trap ci_step_end EXIT
    trap 'ci_step_stopped 129' HUP
    trap 'ci_step_stopped 130' INT
    trap 'ci_step_stopped 143' TERM
    ci_passage_ready
    ci_make_user
    ci_place=$(mktemp -d /tmp/ci-user.XXXXXX)
    mkdir -p "$ci_place/home" "$ci_place/tmp" "$build/Testing"
    chown -R "$ci_user" "$ci_place"
    chmod 755 "$ci_place"
    [ -e "$build/install_manifest.txt" ] || touch "$build/install_manifest.txt"
    ci_given=("$build/install_manifest.txt" "$build/Testing")
    chown "$ci_user" "$build/install_manifest.txt"
    chown -R "$ci_user" "$build/Testing"
    # A checkout under a private folder (root's home) is entered by the user only through folders
    # it may pass: those on the way that others may not enter are opened for passing (not for
    # listing) while the step runs.
    local dir=$PWD
    while :; do
        ci_open_for_passing "$dir"
        [ "$dir" != / ] || break
        dir=$(dirname "$dir")
    done
    if ! runuser -u "$ci_user" -- test -r "$build/CTestTestfile.cmake" -a -x "$build/tests/RenovoTests"; then
        echo "The build is not readable to the user $ci_user: its folders must be open to others." >&2
        status=1
    else
        local pattern selected
        for pattern in "${ordinary_user_tests[@]}"; do
            if [ "$(tests_matching "^$pattern\$")" -eq 0 ]; then
                echo "No test is named like $pattern: the list of tests as an ordinary user must follow it." >&2
                status=1
            fi
        done
        selected="^($(
            IFS='|'
            echo "${ordinary_user_tests[*]}"
        ))\$"
        echo "== $(tests_matching "$selected") tests as the user $ci_user"
        # In the background, so that a signal is handled at once and not after the tests.
        runuser -u "$ci_user" -- env -i PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 HOME="$ci_place/home" \
            TMPDIR="$ci_place/tmp" LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
            UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
            xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
            "$ci_ctest" --test-dir build-asan -R "$selected" --output-on-failure -j "$(nproc)" --timeout 600 &
        ci_run_pid=$!
        wait "$ci_run_pid" || status=$?
        ci_run_pid=
        if [ -n "$(ls -A "$ci_place/tmp")" ]; then
            echo "The tests as the user $ci_user left this in their temporary folder:" >&2
            (cd "$ci_place/tmp" && find . -maxdepth 2 -printf '%M %u %p\n') >&2 || true
            status=1
        fi
    fi
    ci_step_end
    trap - EXIT INT TERM HUP
    return "$status"
}
