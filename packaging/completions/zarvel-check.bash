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
            COMPREPLY=($(compgen -W 'csv json junit markdown html' -- "$cur"))
            return
            ;;
        # Fixing bookmarks.
        --fix)
            COMPREPLY=($(compgen -W 'move-broken delete-broken apply-redirects dedupe' -- "$cur"))
            return
            ;;
        --restore | --list-backups)
            COMPREPLY=($(compgen -W 'chrome chromium brave vivaldi edge opera yandex firefox' -- "$cur"))
            return
            ;;
        --page | -j | --jobs | --per-host)
            return
            ;;
        # Archived copies of broken links.
        --archive-endpoint)
            return
            ;;
        # Reports and results kept between runs.
        --output | --session)
            _filedir
            return
            ;;
        --max-age)
            COMPREPLY=($(compgen -W '30m 12h 1d 7d' -- "$cur"))
            return
            ;;
        --cookie-jar)
            _filedir
            return
            ;;
        --config)
            _filedir toml
            return
            ;;
        --exclude | --include | --accept | --header | --user-agent | --user | --proxy | --scope | --crawl | --depth | --max-pages | --sitemap)
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-f --file --html --page --bookmarks -j --jobs --per-host
            --retry-failed --format --strict -h --help --version
            --fix --dry-run --restore --backup --list-backups
            --exclude --include --accept --header --user-agent --cookie-jar --user
            --proxy --scope --config
            --no-soft-404 --suggest-archive --archive-endpoint
            --output --session --max-age
            --crawl --depth --max-pages --sitemap --ignore-robots --no-fragments' -- "$cur"))
    fi
} && complete -F _zarvel_check zarvel-check

# ex: filetype=sh
