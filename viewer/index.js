// ES module entry of the package: importing it defines <brelvana-demo>. The
// element itself lives in the classic script, so one file serves a plain
// <script> tag and `import 'brelvana-demo-viewer'` alike.
import './brelvana-demo.js';
