# bash completion for zarvel-check                                      -*- shell-script -*-

_zarvel_check()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        -f | --file)
            _filedir
            return
            ;;
        --html)
            _filedir '@(htm|html|shtml|xhtml)'
            return
            ;;
        --bookmarks)
            COMPREPLY=($(compgen -W 'list chrome chromium brave vivaldi edge opera
                yandex firefox ie' -- "$cur"))
            return
            ;;
        --format)
            COMPREPLY=($(compgen -W 'csv json' -- "$cur"))
            return
            ;;
        # Fixing bookmarks.
        --fix)
            COMPREPLY=($(compgen -W 'move-broken delete-broken apply-redirects dedupe' -- "$cur"))
            return
            ;;
        --restore)
            COMPREPLY=($(compgen -W 'chrome chromium brave vivaldi edge opera yandex firefox' -- "$cur"))
            return
            ;;
        --page | -j | --jobs | --per-host)
            return
            ;;
        # Whole-site checks.
        --crawl | --scope | --depth | --max-pages | --sitemap)
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-f --file --html --page --bookmarks -j --jobs --per-host
            --retry-failed --format --strict -h --help --version
            --fix --dry-run --restore
            --crawl --scope --depth --max-pages --sitemap --ignore-robots --no-fragments' -- "$cur"))
    fi
} && complete -F _zarvel_check zarvel-check

# ex: filetype=sh
