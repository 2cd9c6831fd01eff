// Page helpers for viewers that run scripts; the program's own viewer runs none and needs none.
function changeImageState(img, over) { img.style.opacity = over ? 0.8 : 1.0; }
function setFullHeight(id) {
  var el = document.getElementById(id);
  if (el) { el.style.height = (document.documentElement.clientHeight || document.body.clientHeight) + "px"; }
}
