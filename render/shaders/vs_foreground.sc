$input a_position, a_texcoord0
$output v_texcoord0, v_position

// The background's depth mesh drawn over the models where the mask says the picture stands in
// front of them.

#include <bgfx_shader.sh>
#include "shading.sh"

uniform vec4 u_camera;
uniform vec4 u_shake;

void main()
{
	gl_Position = projectViewPoint(a_position, u_camera, u_shake);
	v_texcoord0 = a_texcoord0;
	v_position = a_position;
}
