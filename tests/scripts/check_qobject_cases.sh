#!/usr/bin/env bash
# scripts/check-qobject over a small tree of its cases: what it must report
# and what it must leave alone.
set -euo pipefail
check="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/check-qobject"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/widgets" "$tree/tests"

cat >"$tree/src/widgets/cases.h" <<'CASES'
#pragma once
class Plain : public QWidget {
public:
    void f();
};
class Derived : public Plain {
    Q_OBJECT
};
class Grandchild final : public Derived {
    // Q_OBJECT
public:
};
class Owned : public QObject {
    Q_OBJECT

    struct Inner : public QObject {
        int x;
    };
};
class Host {
    class Later;
};
class Host::Later : public QObject {
};
template <typename T>
class Generic : public QWidget {
};
class Item : public QGraphicsItem {
};
class Odd : public QNotAClassWeKnow {
};
struct NoBase {
    int x = 1;
};
CASES

cat >"$tree/tests/first_test.cpp" <<'CASES'
void f()
{
    struct Counter : QObject {
        int n;
    };
    const char* text = "class Quoted : public QWidget {";
}
CASES

cat >"$tree/tests/second_test.cpp" <<'CASES'
struct Counter : Notifier {
    int build();
};
struct FakeCounter : Counter {
};
class FakePlayer final : public state::MediaPlayer {
};
CASES

# A source's own classes are no bases for another source's.
cat >"$tree/src/widgets/player.cpp" <<'CASES'
namespace {
class MediaPlayer final : public QObject {
    Q_OBJECT
};
}
CASES

set +e
out="$("$check" "$tree" 2>&1)"
rc=$?
set -e
fail=0
expect() {
    if ! grep -qF -- "$1" <<<"$out"; then
        echo "missing: $1"
        fail=1
    fi
}
refuse() {
    if grep -qF -- "$1" <<<"$out"; then
        echo "reported wrongly: $1"
        fail=1
    fi
}
expect "src/widgets/cases.h:2: Plain derives from a QObject type and lacks Q_OBJECT"
expect "src/widgets/cases.h:9: Grandchild derives from a QObject type and lacks Q_OBJECT"
expect "src/widgets/cases.h:16: Inner is a QObject type inside a class body"
expect "src/widgets/cases.h:23: Later derives from a QObject type and lacks Q_OBJECT"
expect "src/widgets/cases.h:30: Qt base QNotAClassWeKnow is in neither list"
expect "tests/first_test.cpp:3: Counter is a QObject type inside a function"
refuse "Derived derives"
refuse "Owned"
refuse "Generic"
refuse "Item"
refuse "NoBase"
refuse "Quoted"
refuse "FakeCounter"
refuse "FakePlayer"
if [[ $rc -eq 0 ]]; then
    echo "the check passed over a tree with faults"
    fail=1
fi
if [[ $fail -ne 0 ]]; then
    echo "$out"
    exit 1
fi

# A tree without faults passes.
rm "$tree/src/widgets/cases.h" "$tree/tests/first_test.cpp"
"$check" "$tree"
echo "check-qobject cases: ok"
