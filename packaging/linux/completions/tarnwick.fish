# fish completion for tarnwick: its commands and settings, and after "tarnwick run … --" the
# command to run, completed as fish completes it on its own.

function __tarnwick_first
    set -l words (commandline -opc)
    test (count $words) -eq 1
end

function __tarnwick_after -a names
    set -l words (commandline -opc)
    test (count $words) -ge 2; and contains -- $words[2] (string split -- ' ' $names)
end

function __tarnwick_run_command
    set -l words (commandline -opc)
    test (count $words) -ge 2; and test $words[2] = run; and contains -- -- $words
end

function __tarnwick_complete_run_command
    set -l words (commandline -opc) (commandline -ct)
    set -l at (contains -i -- -- $words)
    complete -C (string join ' ' -- (string escape -- $words[(math $at + 1)..-1]))
end

complete -c tarnwick -f
complete -c tarnwick -n __tarnwick_first -a --activate -d 'keep awake, without end or for the time given'
complete -c tarnwick -n __tarnwick_first -a --on -d 'keep awake, without end or for the time given'
complete -c tarnwick -n __tarnwick_first -a --deactivate -d 'stop keeping awake'
complete -c tarnwick -n __tarnwick_first -a --off -d 'stop keeping awake'
complete -c tarnwick -n __tarnwick_first -a --toggle -d 'switch keeping awake on or off'
complete -c tarnwick -n __tarnwick_first -a --status -d 'say what is kept awake'
complete -c tarnwick -n __tarnwick_first -a --settings -d 'show the settings in force'
complete -c tarnwick -n __tarnwick_first -a --set -d 'change one setting: NAME=VALUE'
complete -c tarnwick -n __tarnwick_first -a --help -d 'show the usage'
complete -c tarnwick -n __tarnwick_first -a --version -d 'show the version'
complete -c tarnwick -n __tarnwick_first -a --serve -d 'run the service'
complete -c tarnwick -n __tarnwick_first -a run -d 'keep awake while a command runs'
complete -c tarnwick -n '__tarnwick_after "--activate --on"' -a '--minutes= --hours= --until=' -d 'the session\'s end'
complete -c tarnwick -n '__tarnwick_after "--activate --on --deactivate --off --toggle --status"' -a --json -d 'the state as one JSON object'
complete -c tarnwick -n '__tarnwick_after run; and not __tarnwick_run_command' -a '--minutes= --hours= --' -d 'a limit, then -- and the command'
complete -c tarnwick -n __tarnwick_run_command -a '(__tarnwick_complete_run_command)'
