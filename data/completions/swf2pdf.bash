# bash completion for swf2pdf
_swf2pdf() {
    local cur prev words cword
    _init_completion || return

    local commands="convert info render images help"
    local command=convert i
    for ((i = 1; i < cword; i++)); do
        case "${words[i]}" in
            convert|info|render|images|help) command="${words[i]}"; break ;;
            -*) ;;
            *) break ;;
        esac
    done

    case "$prev" in
        -o|--output)
            if [[ $command == render ]]; then _filedir png; else _filedir pdf; fi
            return ;;
        -d|--output-dir) _filedir -d; return ;;
        --report) _filedir jsonl; return ;;
        --page-size) COMPREPLY=($(compgen -W "double stage A4 letter" -- "$cur")); return ;;
        --mode) COMPREPLY=($(compgen -W "0 1" -- "$cur")); return ;;
        --frames|--quality|--island-resolution|--title|--author|--subject|--keywords|-j|--jobs|--frame|--page|--scale|--option)
            return ;;
    esac

    local options
    case "$command" in
        convert) options="-o --output -d --output-dir -r --recursive --frames --quality --page-size --no-text --vector --island-resolution --title
                          --author --subject --keywords -j --jobs --overwrite --no-overwrite -q --quiet
                          -v --verbose --report -h --help" ;;
        info) options="-h --help" ;;
        render) options="--frame --page --scale -o --output -h --help" ;;
        images) options="-o --output --option --mode -h --help" ;;
        help) COMPREPLY=($(compgen -W "$commands" -- "$cur")); return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options --help-all --version" -- "$cur"))
        return
    fi
    case "$command" in
        images) _filedir '@(jpg|jpeg|png|bmp|tif|tiff|gif|wmf|emf)' ;;
        *) _filedir swf ;;
    esac
    if [[ $cword -eq 1 && $cur != */* ]]; then
        COMPREPLY+=($(compgen -W "$commands" -- "$cur"))
    fi
} &&
    complete -F _swf2pdf swf2pdf
