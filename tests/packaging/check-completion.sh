#!/bin/bash
# Drives the bash completion of matrixctl as bash does after a Tab.
#
#   check-completion.sh COMPLETION_SCRIPT MATRIXCTL_DIR
set -u
script=$1
bindir=$2
if [[ ! -f /usr/share/bash-completion/bash_completion ]]; then
    echo "FAIL: bash-completion is not installed (tools/setup-deps.sh installs it)" >&2
    exit 1
fi
source /usr/share/bash-completion/bash_completion
source "$script"

failures=0
# complete LINE: the candidates for the last word of LINE (LINE ending in a space: a new word).
complete() {
    local line=$1
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _matrixctl matrixctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort
}
expect() { # LINE, then the words that must be offered
    local line=$1 got word
    shift
    got=$(complete "$line")
    for word in "$@"; do
        if ! grep -qxF -- "$word" <<<"$got"; then
            echo "FAIL: '$line' does not offer '$word'; offered: $(tr '\n' ' ' <<<"$got")" >&2
            failures=$((failures + 1))
        fi
    done
}
refuse() { # LINE, then words that must not be offered
    local line=$1 got word
    shift
    got=$(complete "$line")
    for word in "$@"; do
        if grep -qxF -- "$word" <<<"$got"; then
            echo "FAIL: '$line' offers '$word'" >&2
            failures=$((failures + 1))
        fi
    done
}

expect "matrixctl " switch status serve schedule preset ports settings crosspoint
expect "matrixctl st" status
refuse "matrixctl st" switch
expect "matrixctl --" --id --model --mode --dry-run --serial --baud --server --help --version
expect "matrixctl --baud " 4800 9600 19200
expect "matrixctl --mode v" vga video vga+a vga+v
expect "matrixctl --serial C" COM1 COM8
expect "matrixctl --model AV" AV-4x2 AV-16x16 AV-32x32
expect "matrixctl --serial COM1 status --" --timeout --raw --json --serial --port
expect "matrixctl preset list --" --json
expect "matrixctl model --" --timeout --raw --json
expect "matrixctl preset run x.zqm 1 --encoding G" GB18030
refuse "matrixctl status --" --listen --map --encoding
expect "matrixctl serve --" --listen --port
expect "matrixctl ports --map C" COM1= COM8=
expect "matrixctl --id A preset " list run
expect "matrixctl relocate --" --in --out
expect "matrixctl serve --" --allow --router-port --web-port
expect "matrixctl serve --allow " # nothing to offer, but no failure
refuse "matrixctl relocate --" --json --timeout --version
refuse "matrixctl --id A switch 1 2 --" --json --allow --timeout
refuse "matrixctl settings --" --id --dry-run
expect "matrixctl unlock --" --force --help
expect "matrixctl help " status serve preset lock
expect "matrixctl help preset " list run
refuse "matrixctl --json preset " switch

# After a command word the completion offers exactly the options that command's --help lists.
while read -r command; do
    for sub in "" list run; do
        [[ -n $sub && $command != preset ]] && continue
        [[ -z $sub && $command == preset ]] && continue
        # shellcheck disable=SC2086
        listed=$("$bindir/matrixctl" $command $sub --help |
            sed -n 's/^  \(-h, \)\{0,1\}\(--[a-z-]*\).*/\2/p' | sort)
        offered=$(_matrixctl_options "$command" "$sub" | tr ' ' '\n' | sed '/^$/d' | sort)
        if [[ -z $listed || $listed != "$offered" ]]; then
            echo "FAIL: $command $sub: --help lists $(echo $listed), completion offers" \
                "$(echo $offered)" >&2
            failures=$((failures + 1))
        fi
    done
done < <(compgen -W "$(sed -n '/local commands="/,/"$/p' "$script" | tr -d '"' |
    sed 's/local commands=//')" | grep -vx help)

# The model designation stored in the settings is offered too. matrixctl settings prints it on
# a "MtrxKind:" line; a stand-in matrixctl prints a designation the list does not have.
PATH="$bindir:$PATH" matrixctl settings | grep -q "^MtrxKind: " || {
    echo "FAIL: matrixctl settings prints no MtrxKind line" >&2
    failures=$((failures + 1))
}
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
printf '#!/bin/sh\necho "MtrxKind: HDMI-36x12"\n' >"$fake/matrixctl"
chmod +x "$fake/matrixctl"
PATH="$fake:$PATH" expect "matrixctl --model H" HDMI-36x12

if ((failures > 0)); then
    exit 1
fi
echo "OK"
