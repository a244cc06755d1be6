# bash completion for zarvel                                            -*- shell-script -*-

_zarvel()
{
    local cur prev words cword
    _init_completion || return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-h --help -v --version' -- "$cur"))
        return
    fi
    # One file: a text file with a link per line, or an HTML file.
    ((cword == 1)) && _filedir
} && complete -F _zarvel zarvel

# ex: filetype=sh
