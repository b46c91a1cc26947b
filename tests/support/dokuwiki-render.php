<?php
/*
** DokuWiki's own command-line renderer (bin/render.php: its parser and
** its xhtml renderer) on a throw-away configuration: markup on standard
** input, HTML on standard output.  The folder named by TV_DOKUWIKI_DIR
** gets conf/local.php and the save folders, so the installed wiki's
** configuration and data are neither needed nor touched.
*/
$dir = getenv('TV_DOKUWIKI_DIR');
if ($dir === false || !is_dir($dir)) {
    fwrite(STDERR, "TV_DOKUWIKI_DIR must name a folder\n");
    exit(2);
}
$subdirs = ['conf', 'data', 'data/pages', 'data/attic', 'data/media', 'data/media_attic',
            'data/meta', 'data/media_meta', 'data/cache', 'data/index', 'data/locks',
            'data/tmp', 'data/log'];
foreach ($subdirs as $d) {
    if (!is_dir("$dir/$d"))
        mkdir("$dir/$d", 0700, true);
}
file_put_contents("$dir/conf/local.php",
    "<?php\n\$conf['savedir'] = " . var_export("$dir/data", true) . ";\n\$conf['useacl'] = 0;\n");
define('DOKU_CONF', "$dir/conf/");
$_SERVER['HTTP_HOST'] = 'localhost';      /* Debian's preload reads it */
require '/usr/share/dokuwiki/bin/render.php';
