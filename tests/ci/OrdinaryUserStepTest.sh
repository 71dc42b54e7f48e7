#!/usr/bin/env bash
# The CI step that runs tests as an ordinary user (.ci/ordinary-user.sh, given as $1), run in a
# sandbox: two checkouts under one private folder, each with a stand-in for ctest that tells which
# user runs it and waits for the word of this test. Two copies at once keep to their own user and
# folders; a copy killed in its middle (TERM, INT, HUP) takes back everything it did, as one that
# ends does; a suite that leaves something in its temporary folder fails the step. Needs root
# (it makes users), as CI runs it; elsewhere it is skipped.
set -uo pipefail
step_file=$(realpath "$1")
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: the step makes users, which needs root"
    exit 77
fi
for tool in runuser useradd userdel pgrep flock xvfb-run; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
# Job control: copies started in the background keep their INT and HUP, as a CI run has them.
set -m
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

sandbox=$(mktemp -d "${TMPDIR:-/tmp}/ci-step-test.XXXXXX")
chmod 700 "$sandbox"
private=$sandbox/private
mkdir -m 700 "$private"
export RENOVO_CI_PASSAGE=$sandbox/passage
cleanup() {
    rm -rf "$sandbox"
}
trap cleanup EXIT

# A checkout with what the step reads of a build, and the stand-in for ctest.
make_checkout() {
    local dir=$private/$1
    mkdir -m 700 "$dir"
    mkdir -p "$dir/build-asan/tests" "$dir/tests"
    chmod 755 "$dir/build-asan" "$dir/build-asan/tests" "$dir/tests"
    touch "$dir/build-asan/CTestTestfile.cmake" "$dir/tests/lsan.supp"
    printf '#!/bin/sh\n' >"$dir/build-asan/tests/RenovoTests"
    chmod 755 "$dir/build-asan/tests/RenovoTests"
    cat >"$dir/ctest" <<'EOF'
#!/usr/bin/env bash
# Tells who runs it and where, then waits (at most a minute) for the word of the test; the build
# must still be readable when the word comes.
info=build-asan/Testing/running
printf '%s\n%s\n%s\n' "$(id -un)" "$TMPDIR" "$$" >"$info.part" && mv "$info.part" "$info"
for ((i = 0; i < 1200; i++)); do
    [ -e build-asan/Testing/go ] && break
    sleep 0.05
done
[ -e build-asan/Testing/leave ] && touch "$TMPDIR/left-behind"
test -r build-asan/CTestTestfile.cmake || exit 3
exit 0
EOF
    chmod 755 "$dir/ctest"
}
make_checkout one
make_checkout two

pid_one='' pid_two=''
# Starts the step in checkout $1; its process id goes to pid_$1.
start_copy() {
    local dir=$private/$1
    rm -f "$dir/build-asan/Testing/running" "$dir/build-asan/Testing/go" "$dir/build-asan/Testing/leave"
    (
        cd "$dir" || exit 1
        RENOVO_CI_CTEST=$dir/ctest exec bash -c '
            set -euo pipefail
            ordinary_user_tests=(Some\\.Test)
            tests_matching() { echo 1; }
            source "$1"
            suite_as_ordinary_user' step "$step_file"
    ) >"$sandbox/$1.out" 2>&1 &
    eval "pid_$1=$!"
}
# Waits until the stand-in of checkout $1 runs; false after a minute.
wait_running() {
    local i
    for ((i = 0; i < 1200; i++)); do
        [ -e "$private/$1/build-asan/Testing/running" ] && return 0
        sleep 0.05
    done
    return 1
}
# The running stand-in's user, temporary folder and process id.
running_info() {
    sed -n "${2}p" "$private/$1/build-asan/Testing/running"
}
mode() {
    stat -c '%a' "$1"
}
# Everything the step did is taken back: folder modes, its user and folder, build files' owner.
expect_taken_back() {
    local what=$1 user=$2 place=$3 folder
    for folder in "$sandbox" "$private" "$private/one" "$private/two"; do
        [ "$(mode "$folder")" = 700 ] || fail "$what: $folder is left at mode $(mode "$folder")"
    done
    if id -u "$user" >/dev/null 2>&1; then fail "$what: the user $user is left"; fi
    [ ! -e "$place" ] || fail "$what: its folder $place is left"
    local file
    for file in "$private"/*/build-asan/Testing "$private"/*/build-asan/install_manifest.txt; do
        [ ! -e "$file" ] || [ "$(stat -c %u "$file")" = 0 ] || fail "$what: $file is left to another owner"
    done
    local note
    for note in "$RENOVO_CI_PASSAGE"/*; do
        [ ! -e "$note" ] || [ "${note##*/}" = lock ] || fail "$what: the passage note $note is left"
    done
}

# Two copies at once: each its own user; the first to end leaves the second's way open.
start_copy one
start_copy two
if wait_running one && wait_running two; then
    user_one=$(running_info one 1) user_two=$(running_info two 1)
    place_one=$(dirname "$(running_info one 2)") place_two=$(dirname "$(running_info two 2)")
    [ "$user_one" != "$user_two" ] || fail "two copies share the user $user_one"
    [[ "$user_one" == renovo-ci-* ]] || fail "the user is named $user_one"
    touch "$private/one/build-asan/Testing/go"
    wait "$pid_one"
    status_one=$?
    [ "$status_one" -eq 0 ] || fail "the first copy ended with $status_one: $(cat "$sandbox/one.out")"
    id -u "$user_two" >/dev/null 2>&1 || fail "the first copy removed the second's user"
    [ -d "$place_two" ] || fail "the first copy removed the second's folder"
    [ "$(mode "$private")" = 701 ] || fail "the shared folder is at mode $(mode "$private") while the second copy runs"
    touch "$private/two/build-asan/Testing/go"
    wait "$pid_two"
    status_two=$?
    [ "$status_two" -eq 0 ] || fail "the second copy ended with $status_two: $(cat "$sandbox/two.out")"
    expect_taken_back "two copies" "$user_one" "$place_one"
    expect_taken_back "two copies" "$user_two" "$place_two"
else
    fail "the copies' tests never ran: $(cat "$sandbox/one.out" "$sandbox/two.out")"
    kill "$pid_one" "$pid_two" 2>/dev/null
    wait
fi

# Killed in the middle, while its tests run.
for signal in TERM INT HUP; do
    start_copy one
    if ! wait_running one; then
        fail "$signal: the tests never ran: $(cat "$sandbox/one.out")"
        kill "$pid_one" 2>/dev/null
        wait
        continue
    fi
    user=$(running_info one 1) place=$(dirname "$(running_info one 2)") tests=$(running_info one 3)
    kill -s "$signal" "$pid_one"
    # At once, not when its tests would have ended.
    for ((i = 0; i < 200; i++)); do
        kill -0 "$pid_one" 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 "$pid_one" 2>/dev/null; then fail "$signal: the step goes on for 10 s after the signal"; fi
    wait "$pid_one"
    status=$?
    [ "$status" -ne 0 ] || fail "$signal: the killed step ended with 0"
    if kill -0 "$tests" 2>/dev/null; then fail "$signal: its tests still run"; fi
    expect_taken_back "killed by $signal" "$user" "$place"
done

# A suite that leaves something in its temporary folder fails the step, which still ends clean.
start_copy one
if wait_running one; then
    user=$(running_info one 1) place=$(dirname "$(running_info one 2)")
    touch "$private/one/build-asan/Testing/leave" "$private/one/build-asan/Testing/go"
    wait "$pid_one"
    status=$?
    [ "$status" -ne 0 ] || fail "a suite that left a file in its temporary folder passed"
    grep -q 'left-behind' "$sandbox/one.out" || fail "the leftover is not named: $(cat "$sandbox/one.out")"
    expect_taken_back "a leftover" "$user" "$place"
else
    fail "the tests never ran: $(cat "$sandbox/one.out")"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failures" >&2
    exit 1
fi
echo "passed"
